// The two load commands every kind of list has, through the command table, once over the
// kinds: the cache-only command, the folder command's argument forms, refusals and failing
// folders, and the answer body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "command_call.hpp"
#include "commands/fighter.hpp"
#include "commands/ship.hpp"
#include "commands/weapon.hpp"
#include "log_capture.hpp"
#include "weapon_scoring_support.hpp"

using namespace hullscope;
using namespace hullscope::commands;
using hullscope::testing_support::CommandEnv;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kGame = HULLSCOPE_SAMPLE_GAME;

struct Kind {
  std::string cached;    // the cache-only command
  std::string from_dir;  // the folder command
  std::string record;    // its argument record
  std::string items;     // the answer's one member
  // What a load of a missing folder prints after the arguments line.
  std::string failed_load_lines(const std::string& dir) const {
    return from_dir == "load_from_dir" ? "[load] 开始加载: game_dir=" + dir + "\n" : "";
  }
};
const Kind kKinds[] = {
    {"load_data", "load_from_dir", "LoadFromDirArgs", "weapons"},
    {"load_ships", "load_ships_from_dir", "LoadShipsArgs", "ships"},
    {"load_fighters", "load_fighters_from_dir", "LoadFightersArgs", "fighters"},
};

class ListLoadCommands : public CommandEnv {
 protected:
  // The call's reply and what it printed.
  std::pair<Reply, std::string> run(std::string_view name, const std::string& args = "{}") {
    hullscope::testing_support::start_log_capture();
    auto f = call(name, args);
    std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_TRUE(f.dispatched) << name;
    EXPECT_EQ(f.answers, 1u) << name;
    return {f.reply, out};
  }
};

}  // namespace

TEST_F(ListLoadCommands, TheCacheOnlyCommandNeedsAGameFolderOnAFreshDataFolder) {
  for (const auto& k : kKinds) {
    auto [reply, out] = run(k.cached);
    EXPECT_FALSE(reply.ok) << k.cached;
    EXPECT_EQ(reply.body, "NEED_GAME_DIR") << k.cached;
  }
}

// The object form under either key and the array form give one answer, which the cache then
// gives back.
TEST_F(ListLoadCommands, EveryArgumentFormLoadsTheFolderAndTheCacheAnswersTheSame) {
  for (const auto& k : kKinds) {
    std::string first;
    for (const std::string& args :
         {R"({"args":{"game_dir":")" + kGame + R"("}})",
          R"({"args":{"gameDir":")" + kGame + R"("}})", R"({"args":[")" + kGame + R"("]})"}) {
      SCOPED_TRACE(k.from_dir + " " + args);
      auto [reply, out] = run(k.from_dir, args);
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_THAT(out, StartsWith("[" + k.from_dir + "] args = " + k.record + " { game_dir: \"" +
                                  kGame + "\" }\n"));
      EXPECT_THAT(reply.body, StartsWith("{\"" + k.items + "\":[{"));
      auto doc = nlohmann::json::parse(reply.body);
      ASSERT_EQ(doc.size(), 1u);
      EXPECT_FALSE(doc[k.items].empty());
      if (first.empty()) first = reply.body;
      EXPECT_EQ(reply.body, first);

      auto [cached, cached_out] = run(k.cached);
      ASSERT_TRUE(cached.ok) << cached.body;
      EXPECT_EQ(cached.body, reply.body);
    }
  }
}

// A refused argument record answers its text and runs nothing, not even the arguments line.
TEST_F(ListLoadCommands, RefusedArgumentsAnswerTheirTextAndPrintNothing) {
  for (const auto& k : kKinds) {
    const std::string prefix = "invalid args `args` for command `" + k.from_dir + "`: ";
    struct Case {
      std::string args, text;
    } refused[] = {
        {"{}", prefix + "command " + k.from_dir + " missing required key args"},
        {R"({"args":5})", prefix + "invalid type: integer `5`, expected struct " + k.record},
        {R"({"args":null})", prefix + "invalid type: null, expected struct " + k.record},
        {R"({"args":{"game_dir":"a","gameDir":"b"}})", prefix + "duplicate field `game_dir`"},
        {R"({"args":["a","b"]})", prefix + "invalid length 2, expected fewer elements in array"},
    };
    for (const auto& c : refused) {
      auto [reply, out] = run(k.from_dir, c.args);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body, c.text) << c.args;
      EXPECT_EQ(out, "") << k.from_dir << " " << c.args;
    }
  }
}

// The folder is printed escaped and handed on untouched; its load fails naming it.
TEST_F(ListLoadCommands, AMissingFolderIsNamed) {
  const std::string odd = (root_ / "no\\such \"dir\"").native();
  const std::string escaped = (root_ / "no\\\\such \\\"dir\\\"").native();
  for (const auto& k : kKinds) {
    auto [reply, out] = run(k.from_dir, nlohmann::json{{"args", {{"game_dir", odd}}}}.dump());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "游戏目录不存在：" + odd) << k.from_dir;
    EXPECT_EQ(out, "[" + k.from_dir + "] args = " + k.record + " { game_dir: \"" + escaped +
                       "\" }\n" + k.failed_load_lines(odd));
  }
}

// A folder one level off, or without one of the two, fails every load before anything is read
// or written, naming the folder as given and what it lacks.
TEST_F(ListLoadCommands, AFolderThatIsNotAGameFolderIsNamedWithWhatItLacks) {
  namespace fs = std::filesystem;
  const fs::path game = root_ / "game";
  fs::create_directories(game / "voidfarer-core/data/weapons");
  fs::create_directories(game / "mods/a-mod/data/weapons");
  fs::create_directories(root_ / "core-only/voidfarer-core");
  fs::create_directories(root_ / "mods-only/mods");
  const struct {
    std::string dir, text;
  } cases[] = {
      {(game / "mods").native(), "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {(game / "mods/a-mod").native(), "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {(game / "voidfarer-core/").native(), "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {(root_ / "core-only").native(), "不是游戏目录（缺少 mods）："},
      {(root_ / "mods-only").native(), "不是游戏目录（缺少 voidfarer-core）："},
  };
  for (const auto& k : kKinds) {
    for (const auto& c : cases) {
      auto [reply, out] = run(k.from_dir, nlohmann::json{{"args", {{"game_dir", c.dir}}}}.dump());
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body, c.text + c.dir) << k.from_dir;
      EXPECT_EQ(out, "[" + k.from_dir + "] args = " + k.record + " { game_dir: \"" + c.dir +
                         "\" }\n" + k.failed_load_lines(c.dir));
    }
  }
  EXPECT_FALSE(fs::exists(cache_dir() / "meta.json"));
}

// `{"<items>":[…]}`, compact, the records in their order.
TEST(ListAnswerBody, OneCompactMemberOfTheRecordsInOrder) {
  EXPECT_EQ(list_answer_body(weapon::WeaponList{}), R"({"weapons":[]})");
  EXPECT_EQ(list_answer_body(ship::ShipList{}), R"({"ships":[]})");
  EXPECT_EQ(list_answer_body(fighter::FighterList{}), R"({"fighters":[]})");

  weapon::WeaponList weapons;
  weapons.weapons.push_back(listed_weapon("a", 12.5f));
  weapons.weapons.push_back(listed_weapon("b", 80.0f));
  std::string body = list_answer_body(std::move(weapons));
  ASSERT_TRUE(body.starts_with(R"({"weapons":[{"weapon":{"id":"a",)")) << body;
  EXPECT_TRUE(body.ends_with(R"("color":"#ffcc00"}]})")) << body;
  EXPECT_NE(body.find(R"(},{"weapon":{"id":"b",)"), std::string::npos) << body;
  EXPECT_EQ(body.find('\n'), std::string::npos);
  EXPECT_EQ(body.find(": "), std::string::npos);
  auto doc = nlohmann::json::parse(body);
  ASSERT_EQ(doc["weapons"].size(), 2u);
  EXPECT_EQ(doc["weapons"][0]["weapon"]["name"], "名 \"q\"");
  EXPECT_EQ(doc["weapons"][1]["score"]["total"], 80.0);

  fighter::FighterList two;
  two.fighters.resize(2);
  two.fighters[0].fighter.id = "b";
  two.fighters[1].fighter.id = "a";
  two.fighters[1].fighter.op_cost = std::numeric_limits<float>::infinity();
  two.fighters[1].fighter.num = 3;
  body = list_answer_body(std::move(two));
  EXPECT_THAT(body, StartsWith(R"({"fighters":[{"fighter":{"id":"b","name":"",)"));
  EXPECT_THAT(body, HasSubstr(R"(},"score":{"offense_score":0.0,)"));
  EXPECT_THAT(body, HasSubstr(R"("comment":""}},{"fighter":{"id":"a",)"));
  EXPECT_THAT(body, HasSubstr(R"("op_cost":null,"num":3,"refit_time":0.0,)"));
  EXPECT_EQ(body.find(' '), std::string::npos);
  EXPECT_TRUE(body.ends_with(R"("comment":""}}]})"));
}
