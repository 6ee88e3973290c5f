/*
 * Sends the ship commands through the command dispatcher against the sample game and checks both
 * the reply and the printed log. The fixture's run method wraps each call in a log capture and
 * makes sure that it was dispatched and answered exactly once, so the tests only look at the
 * result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "command_call.hpp"
#include "commands/ship.hpp"
#include "commands/sprite.hpp"
#include "log_capture.hpp"

using namespace hullscope::commands;
using hullscope::testing_support::CommandEnv;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

class ShipCommands : public CommandEnv {
 protected:
  // The call's reply and what it printed.
  std::pair<Reply, std::string> run(std::string_view name, const std::string& args = "{}") {
    hullscope::testing_support::start_log_capture();
    auto f = call(name, args);
    std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_TRUE(f.dispatched);
    EXPECT_EQ(f.answers, 1u);
    return {f.reply, out};
  }
};

const std::string kGame = HULLSCOPE_SAMPLE_GAME;

}  // namespace

TEST_F(ShipCommands, LoadShipsFromDirOnTheSampleGame) {
  // The folder is pasted into the JSON text as it is, so its path must hold nothing that JSON
  // would need escaped.
  auto [reply, out] = run("load_ships_from_dir", R"({"args":{"game_dir":")" + kGame + R"("}})");
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_THAT(out, StartsWith("[load_ships_from_dir] args = LoadShipsArgs { game_dir: \"" + kGame +
                              "\" }\n[ship][scan] 处理 vanilla: " + kGame +
                              "/voidfarer-core/data/hulls\n"));
  EXPECT_THAT(out, HasSubstr("[ship] cache written, ships=9\n"));
  auto doc = nlohmann::json::parse(reply.body);
  ASSERT_EQ(doc.size(), 1u);
  ASSERT_EQ(doc["ships"].size(), 9u);
  EXPECT_EQ(doc["ships"][0]["ship"]["id"], "lancer");
  EXPECT_EQ(doc["ships"][0]["score"]["comment"], "评分功能开发中");
  // Checked on the raw text because parsing into nlohmann::json sorts the keys and would hide a
  // change in their order.
  EXPECT_THAT(reply.body, StartsWith(R"({"ships":[{"ship":{"id":"lancer","name":"Lancer",)"));
}

TEST_F(ShipCommands, ReadShipSprite) {
  auto sprite = [&](const std::string& path, const std::string& mod = "",
                    const std::string& game = kGame) {
    // Built as a JSON value and dumped, so that paths and empty strings are escaped properly.
    nlohmann::json args = {{"args", {{"game_dir", game}, {"sprite_path", path}, {"mod_dir", mod}}}};
    return run("read_ship_sprite", args.dump()).first;
  };
  const fs::path game = kGame;
  Reply core = sprite("graphics/ships/lancer.png");
  ASSERT_TRUE(core.ok) << core.body;
  // A successful reply is a JSON string, so it is parsed to drop the quotes before it is compared
  // with the data URL.
  EXPECT_EQ(nlohmann::json::parse(core.body),
            sprite_to_data_url(game / "voidfarer-core/graphics/ships/lancer.png").value());

  const std::string mod_dir = kGame + "/mods/arclight-armory";
  // This sprite is found only with the mod folder given; the same path without one is among the
  // failures below.
  Reply from_mod = sprite("graphics/arclight/arc_skiff.png", mod_dir);
  ASSERT_TRUE(from_mod.ok) << from_mod.body;
  EXPECT_EQ(nlohmann::json::parse(from_mod.body),
            sprite_to_data_url(fs::path(mod_dir) / "graphics/arclight/arc_skiff.png").value());

  // An empty path is refused before the game folder matters, since the made-up folder doesn't show
  // in the message. A missing file's message lists the folders searched, with the mod folder last
  // and only when one was given. "graphics/ships" does exist, so it passes the existence check and
  // fails only when read.
  struct Failure {
    std::string path, mod, game, text;
  } failures[] = {
      {"", "", "/no/such/game", "贴图路径为空"},
      {"graphics/arclight/arc_skiff.png", "", kGame,
       "贴图文件不存在: graphics/arclight/arc_skiff.png（查找于 " + kGame + "/voidfarer-core、" +
           kGame + "）"},
      {"graphics/ships/none.png", mod_dir, kGame,
       "贴图文件不存在: graphics/ships/none.png（查找于 " + kGame + "/voidfarer-core、" + kGame +
           "、" + mod_dir + "）"},
      {"graphics/ships", "", kGame, "读取贴图失败: Is a directory"},
  };
  for (const auto& f : failures) {
    Reply r = sprite(f.path, f.mod, f.game);
    EXPECT_FALSE(r.ok) << f.path;
    EXPECT_EQ(r.body, f.text);
  }

  // Without a sprite path the arguments can't be decoded, so the reply is the refusal of the
  // arguments and not one of the sprite errors above.
  auto [refused, out] = run("read_ship_sprite", R"({"args":{"game_dir":"g"}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.body, StartsWith("invalid args `args` for command `read_ship_sprite`: "));
}
