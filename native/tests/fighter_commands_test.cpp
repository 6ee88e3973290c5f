/*
 * Runs fighter loading and sprite reading end to end and compares replies, errors and log text,
 * much of it byte for byte. One fixture sends named commands with JSON arguments through the
 * dispatcher against the sample game; the other writes a small game tree under the fixture's root
 * and calls the list loader directly. In both, a load given a game folder scans it, logs each step
 * and writes the cache, and a later load without a folder answers from that cache. Steps inside a
 * test therefore depend on their order: files and cache left by one load are the starting point of
 * the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "command_call.hpp"
#include "commands/fighter.hpp"
#include "commands/sprite.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "fighter/list_load.hpp"
#include "log_capture.hpp"

using namespace hullscope;
using namespace hullscope::commands;
using hullscope::testing_support::CommandEnv;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Set by a compile definition. Expected paths are built from it by plain concatenation, so a
// trailing slash here would put a doubled separator into the expected text.
const std::string kGame = HULLSCOPE_SAMPLE_GAME;

class FighterCommands : public CommandEnv {
 protected:
  // Capture ends before the expectations run, so the returned text holds only what was printed
  // during the call. A command must be dispatched and answer exactly once, but a reply with ok
  // false is still returned; callers check ok themselves.
  std::pair<Reply, std::string> run(std::string_view name, const std::string& args = "{}") {
    hullscope::testing_support::start_log_capture();
    auto f = call(name, args);
    std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_TRUE(f.dispatched);
    EXPECT_EQ(f.answers, 1u);
    return {f.reply, out};
  }
};

class FighterListLoad : public CommandEnv {
 protected:
  // The folder does not exist until the first write() creates it as a parent.
  fs::path game() const { return root_ / "game"; }
  // Binary mode keeps "\n" as one byte on each platform. The stream is a temporary, so it is
  // flushed and closed at the end of its statement, before a following load opens the file.
  fs::path write(const fs::path& rel, const std::string& text) const {
    fs::path p = game() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Passing nullopt for dir asks for the cached list instead of a scan. The text in out is
  // replaced on each call, not appended, and a null out drops it.
  common::Result<fighter::FighterList> load(const std::optional<std::string>& dir,
                                            std::string* out) {
    hullscope::testing_support::start_log_capture();
    auto r = fighter::load_fighter_list(ctx_.paths, dir);
    std::string printed = hullscope::testing_support::end_log_capture();
    if (out) *out = printed;
    return r;
  }
  std::string read(const fs::path& p) const { return common::read_file_bytes(p).value(); }
};

}  // namespace

TEST_F(FighterCommands, LoadFightersFromDirOnTheSampleGame) {
  const std::string hulls = kGame + "/voidfarer-core/data/hulls";
  const std::string mod_hulls = kGame + "/mods/arclight-armory/data/hulls";
  // The order is part of the check: base game, then mod, then the total (12 + 3 = 15), then the
  // cache lines. The hull that is not found gives a line of its own and does not stop the scan.
  const std::string lines =
      "[fighter][scan] 处理 vanilla: " + hulls + "\n[fighter] ship_data.csv 映射: 16 条(" + hulls +
      "/ship_data.csv)\n[fighter][resolve_ship] .ship/.skin file not found: hull_id=relic_frame\n"
      "[fighter][scan] vanilla: 12 wings\n[fighter][scan] 处理 mod=arclight-armory(Arclight "
      "Armory) 目录: " +
      mod_hulls + "\n[fighter] ship_data.csv 映射: 4 条(" + mod_hulls +
      "/ship_data.csv)\n[fighter][scan]   mod arclight-armory: 3 wings\n"
      "[fighter][scan] done, total wings=15\n[cache] 写入完成: meta=" +
      (cache_dir() / "meta.json").native() + ", data=" + (cache_dir() / "fighters.json").native() +
      "\n[fighter] cache written, fighters=15\n";
  auto [reply, out] = run("load_fighters_from_dir", R"({"args":{"game_dir":")" + kGame + R"("}})");
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(out, "[load_fighters_from_dir] args = LoadFightersArgs { game_dir: \"" + kGame +
                     "\" }\n" + lines);
  // The prefix is matched on the raw text because parsing would lose the key order: nlohmann::json
  // sorts object keys by default.
  EXPECT_THAT(reply.body,
              StartsWith(R"({"fighters":[{"fighter":{"id":"talon_wing","name":"Talon",)"
                         R"("name_cn":"猎爪","source":"vanilla","source_display":"原版",)"));
  auto doc = nlohmann::json::parse(reply.body);
  ASSERT_EQ(doc.size(), 1u);
  const auto& list = doc["fighters"];
  ASSERT_EQ(list.size(), 15u);
  // The base game fills indexes 0 to 11, so 12 is the mod's first wing. It has the same id as
  // index 0, which shows that equal ids from two sources are both kept. Its variant file is found
  // in the base game although mod_dir names the mod.
  EXPECT_EQ(list[12]["fighter"]["id"], "talon_wing");
  EXPECT_EQ(list[12]["fighter"]["source"], "arclight-armory");
  EXPECT_EQ(list[12]["fighter"]["name_cn"], "");
  EXPECT_EQ(list[12]["fighter"]["file_path"],
            kGame + "/voidfarer-core/data/variants/fighters/talon_standard.variant");
  EXPECT_EQ(list[12]["fighter"]["mod_dir"], kGame + "/mods/arclight-armory");
  EXPECT_EQ(list[10]["fighter"]["name"], "ghost");
  EXPECT_EQ(list[10]["fighter"]["hull_id"], "");
  EXPECT_EQ(list[0]["score"]["comment"], "优秀战机联队，可稳定担任主力。");
  // Compared as a double, so the body must carry the short text 1.6; a float widened to double
  // would come out near 1.60000002 and fail.
  EXPECT_EQ(list[14]["score"]["total"], 1.6);

  // No folder is given, so this relies on the cache the first command has just written. The body
  // must be byte-identical, and the single log line shows that no scan ran.
  auto [cached, cached_out] = run("load_fighters");
  ASSERT_TRUE(cached.ok) << cached.body;
  EXPECT_EQ(cached.body, reply.body);
  EXPECT_EQ(cached_out, "[cache][boot] 直接使用有效缓存（fighters，目录：" + kGame + "）\n");
  EXPECT_TRUE(fs::exists(work_ / "configs/fighter_weights_config.json"));
}

TEST_F(FighterCommands, ReadFighterSprite) {
  auto sprite = [&](const std::string& path, const std::string& mod = "") {
    // An omitted mod folder is sent as an empty string, which the command accepts, unlike the null
    // tried further down.
    nlohmann::json args = {{"args", {{"gameDir", kGame}, {"spritePath", path}, {"modDir", mod}}}};
    return run("read_fighter_sprite", args.dump()).first;
  };
  // With no mod folder, the relative path resolves under voidfarer-core. The body is a JSON
  // string, so it is parsed before being compared with the data URL.
  Reply core = sprite("graphics/fighters/talon.png");
  ASSERT_TRUE(core.ok) << core.body;
  EXPECT_EQ(
      nlohmann::json::parse(core.body),
      sprite_to_data_url(fs::path(kGame) / "voidfarer-core/graphics/fighters/talon.png").value());
  const std::string mod_dir = kGame + "/mods/arclight-armory";
  EXPECT_TRUE(sprite("graphics/arclight/arc_lance.png", mod_dir).ok);
  // The same picture was found one call earlier with the mod folder given. Without it only two
  // places are searched, the core folder and then the game folder, and the message names both in
  // that order.
  Reply no_mod = sprite("graphics/arclight/arc_lance.png");
  EXPECT_EQ(no_mod.body, "贴图文件不存在: graphics/arclight/arc_lance.png（查找于 " + kGame +
                             "/voidfarer-core、" + kGame + "）");
  EXPECT_EQ(sprite("").body, "贴图路径为空");
  // Two values are enough; one is not, nor a null mod folder.
  EXPECT_TRUE(
      run("read_fighter_sprite", R"({"args":[")" + kGame + R"(","graphics/fighters/dart.png"]})")
          .first.ok);
  // Both forms fail while the arguments are being read, as the message prefix shows, so the paths
  // "g" and "s" need not exist.
  for (const std::string& args :
       {std::string(R"({"args":["g"]})"),
        std::string(R"({"args":{"game_dir":"g","sprite_path":"s","modDir":null}})")}) {
    auto [r, out] = run("read_fighter_sprite", args);
    EXPECT_FALSE(r.ok) << args;
    EXPECT_THAT(r.body, StartsWith("invalid args `args` for command `read_fighter_sprite`: "));
  }
}

TEST_F(FighterListLoad, SourcesLinesAndTheCache) {
  std::string out;
  // No "mods" folder: nothing is read, no line, no cache.
  write("voidfarer-core/data/hulls/wing_data.csv", "id\na_wing\n");
  auto no_mods = load(game().native(), &out);
  ASSERT_FALSE(no_mods);
  EXPECT_EQ(no_mods.error().message, "不是游戏目录（缺少 mods）：" + game().native());
  EXPECT_EQ(out, "");
  EXPECT_FALSE(fs::exists(cache_dir()));

  // A mod with hulls but no wing table gives no line, even with a hull table; a base game
  // without a wing table still has its two lines.
  fs::remove(game() / "voidfarer-core/data/hulls/wing_data.csv");
  // These two writes also create the mods folder whose absence stopped the first load.
  write("mods/quiet/data/hulls/ship_data.csv", "id,name\nx,X\n");
  write("mods/nohulls/data/weapons/weapon_data.csv", "id\n");
  auto empty = load(game().native(), &out);
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->fighters.empty());
  const fs::path hulls = game() / "voidfarer-core/data/hulls";
  EXPECT_EQ(out, "[fighter][scan] 处理 vanilla: " + hulls.native() +
                     "\n[fighter][scan] vanilla: 0 wings\n[fighter][scan] done, total wings=0\n"
                     "[cache] 写入完成: meta=" +
                     (cache_dir() / "meta.json").native() +
                     ", data=" + (cache_dir() / "fighters.json").native() +
                     "\n[fighter] cache written, fighters=0\n");
  // An empty list is still written to the cache, in the indented layout and without a final
  // newline.
  EXPECT_EQ(read(cache_dir() / "fighters.json"), "{\n  \"fighters\": []\n}");

  // A weights file that does not parse: one line after the scan, before the cache's.
  write("mods/m/data/hulls/wing_data.csv", "id,num,op cost,range\nm_wing,2,inf,100\n");
  fs::create_directories(work_ / "configs");
  // The text is not valid JSON. The load must still succeed with default weights and report the
  // problem only as a log line.
  std::ofstream(work_ / "configs/fighter_weights_config.json") << "{,}";
  auto one = load(game().native(), &out);
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(one->fighters.size(), 1u);
  EXPECT_EQ(one->fighters[0].fighter.mod_dir, (game() / "mods/m").native());
  // Nothing but a wing table was written for this mod, so its folder name serves as the display
  // name.
  EXPECT_EQ(one->fighters[0].fighter.source_display, "m");
  EXPECT_THAT(out, HasSubstr("[fighter][scan]   mod m: 1 wings\n[fighter][scan] done, total "
                             "wings=1\n[fighter::scoring] load weights failed, fallback default: "
                             "parse fighter_weights_config.json failed\n[cache] 写入完成"));
  // The "inf" cost went into the cache as null and comes back as NaN.
  auto cached = load(std::nullopt, &out);
  ASSERT_TRUE(cached) << cached.error().message;
  // NaN compares unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(cached->fighters[0].fighter.op_cost));
  EXPECT_EQ(cached->fighters[0].score.comment, one->fighters[0].score.comment);

  // A wing table that cannot be read fails the load after the other sources; the cache
  // stays as it was.
  const std::string before = read(cache_dir() / "fighters.json");
  // A folder takes the place of the table: the name exists, but it cannot be read as a file,
  // whatever the permissions of the user running the test.
  fs::create_directories(game() / "mods/z/data/hulls/wing_data.csv");
  auto failed = load(game().native(), &out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            "读取 wing_data.csv 失败: " + (game() / "mods/z/data/hulls/wing_data.csv").native());
  // The missing "done" line places the failure before the summary, and so before the step that
  // would have rewritten the cache.
  EXPECT_THAT(out, ::testing::Not(HasSubstr("done")));
  EXPECT_EQ(read(cache_dir() / "fighters.json"), before);
}
