/*
 * Runs load_ship_list from end to end on a small game folder built on disk. Given a folder, the
 * load scans the base game, then the mods, and rewrites the cache; given none, it answers from the
 * cache or fails with NEED_GAME_DIR. The fixture builds the folder, captures the log and reads the
 * cache files back. Tests load several times in a row, and later steps rely on files that earlier
 * ones left, so their order matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "command_call.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "common/installation.hpp"
#include "log_capture.hpp"
#include "ship/list_load.hpp"

using namespace hullscope;
using namespace hullscope::ship;
using hullscope::testing_support::CommandEnv;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class ShipListLoad : public CommandEnv {
 protected:
  // Built from game_name_ on each call, so a test that wants another folder name must set it
  // before it writes anything.
  fs::path game() const { return root_ / game_name_; }
  fs::path base_hulls() const { return game() / "voidfarer-core/data/hulls"; }
  fs::path write(const fs::path& rel, const std::string& text) const {
    fs::path p = game() / rel;
    fs::create_directories(p.parent_path());
    // Binary mode keeps the bytes as given, which the tests with invalid UTF-8 depend on. The
    // stream is a temporary and closes at the end of the statement, so the file is complete when
    // the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The smallest game that loads: the empty "mods" folder is required. Its three rows give two
  // ships, because wasp is a fighter, and the "inf" hit points are there for the trip through the
  // cache.
  void base_game() const {
    write("voidfarer-core/data/hulls/ship_data.csv",
          "# hulls\nid,name,hitpoints\nlancer,Lancer,1500\nbulwark,Bulwark,inf\nwasp,Wasp,1\n");
    write("voidfarer-core/data/hulls/lancer.ship", R"({"hullSize": "FRIGATE"})");
    write("voidfarer-core/data/hulls/bulwark.ship", R"({"hullSize": "DESTROYER"})");
    write("voidfarer-core/data/hulls/wasp.ship", R"({"hullSize": "FIGHTER"})");
    fs::create_directories(game() / "mods");
  }
  // Passing std::nullopt for `dir` asks for a load without a folder. `out` may be null when a test
  // has no interest in the log.
  common::Result<ShipList> load(const std::optional<std::string>& dir, std::string* out) {
    hullscope::testing_support::start_log_capture();
    auto r = load_ship_list(ctx_.paths, dir);
    std::string printed = hullscope::testing_support::end_log_capture();
    if (out) *out = printed;
    return r;
  }
  std::string read(const fs::path& p) const { return common::read_file_bytes(p).value(); }

  std::string game_name_ = "game";
};

// The source goes in front of the id because a mod may list the same id as the base game, as
// "vanilla/lancer" and "arc/lancer" do.
std::vector<std::string> ids(const ShipList& p) {
  std::vector<std::string> out;
  for (const auto& e : p.ships) out.push_back(e.ship.source + "/" + e.ship.id);
  return out;
}

}  // namespace

TEST_F(ShipListLoad, FolderLoadWritesTheCacheWhichLoadsWithoutAFolder) {
  base_game();
  std::string out;
  auto loaded = load(game().native(), &out);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(ids(*loaded), (std::vector<std::string>{"vanilla/lancer", "vanilla/bulwark"}));
  const fs::path meta = cache_dir() / "meta.json", data = cache_dir() / "ships.json";
  // The log is compared whole, which fixes the order: the scan ends before the cache is written.
  EXPECT_EQ(out, "[ship][scan] 处理 vanilla: " + base_hulls().native() +
                     "\n[ship][scan] vanilla: 2 ships\n[ship][scan] done, total ships=2\n"
                     "[cache] 写入完成: meta=" +
                     meta.native() + ", data=" + data.native() +
                     "\n[ship] cache written, ships=2\n");
  // Scores are not derived from the ship: the checked parts are 0 and the comment is one fixed
  // text, even for the ship with infinite hit points.
  for (const auto& e : loaded->ships) {
    EXPECT_EQ(e.score.total, 0.0f);
    EXPECT_EQ(e.score.firepower_score, 0.0f);
    EXPECT_EQ(e.score.efficiency_score, 0.0f);
    EXPECT_EQ(e.score.comment, "评分功能开发中");
    EXPECT_EQ(e.ship.source_display, "原版");
    EXPECT_EQ(e.ship.mod_dir, "");
  }
  // The meta file ties the cache to its game folder through the path and a hash computed from it.
  // The time depends on the clock, so it only gets a lower bound.
  auto stored = common::parse_cache_meta(read(meta));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->game_dir, game().native());
  EXPECT_EQ(stored->env_hash, common::compute_env_hash(game().native()).value());
  EXPECT_GT(stored->updated_at, 1700000000);
  EXPECT_EQ(read(data), common::pretty_list_text(*loaded));

  // The "inf" hit points went into the cache as null and come back as NaN.
  auto cached = load(std::nullopt, &out);
  ASSERT_TRUE(cached) << cached.error().message;
  EXPECT_EQ(ids(*cached), ids(*loaded));
  EXPECT_TRUE(std::isnan(cached->ships[1].ship.hitpoints));
  EXPECT_EQ(cached->ships[0].ship.hitpoints, 1500.0f);
  EXPECT_EQ(cached->ships[0].score.comment, "评分功能开发中");
  // This one line is the entire log, so the cached load neither scanned the game nor wrote the
  // cache again.
  EXPECT_EQ(out, "[cache][boot] 直接使用有效缓存（ships，目录：" + game().native() + "）\n");
  EXPECT_FALSE(fs::exists(cache_dir() / "ships.json.bak"));

  // A folder load never reads the cache: it rewrites both files, also for an empty list.
  fs::remove_all(base_hulls());
  std::ofstream(data, std::ios::binary) << "not json";
  auto empty = load(game().native(), &out);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->ships.empty());
  EXPECT_EQ(read(data), "{\n  \"ships\": []\n}");
  // Without a hulls folder the base game gets no scan lines at all, not even one with 0 ships.
  EXPECT_THAT(out, ::testing::StartsWith("[ship][scan] done, total ships=0\n"));
}

TEST_F(ShipListLoad, Mods) {
  base_game();
  // The mod file is not strict JSON: it has a trailing comma and a "#" comment. It must still be
  // read, or the display name below would not be "Arc Mod".
  write("mods/arc/mod_info.json", "{\"name\": \"Arc Mod\", # comment\n}");
  write("mods/arc/data/hulls/ship_data.csv", "id,name\narc_skiff,Skiff\nlancer,Arc Lancer\n");
  write("mods/arc/data/hulls/arc_skiff.ship", R"({"hullSize": "FRIGATE", "spriteName": "s.png"})");
  write("mods/quiet/data/hulls/hush.ship", R"({"hullSize": "FRIGATE"})");  // no table
  write("mods/plain/data/weapons/weapon_data.csv", "id\n");                // no hulls
  std::string out;
  auto loaded = load(game().native(), &out);
  ASSERT_TRUE(loaded) << loaded.error().message;
  // The base game comes first and the ships of each source keep their table order.
  EXPECT_EQ(ids(*loaded), (std::vector<std::string>{"vanilla/lancer", "vanilla/bulwark",
                                                    "arc/arc_skiff", "arc/lancer"}));
  const fs::path mod_hulls = game() / "mods/arc/data/hulls";
  EXPECT_THAT(out, HasSubstr("[ship][scan] vanilla: 2 ships\n[ship][scan] 处理 mod=arc(Arc Mod) "
                             "目录: " +
                             mod_hulls.native() +
                             "\n[ship][scan]   mod arc: 2 ships\n[ship][scan] done, total "
                             "ships=4\n"));
  // A mod without a ship table is passed over silently, even if it has a hulls folder with hull
  // files in it.
  EXPECT_THAT(out, ::testing::Not(HasSubstr("quiet")));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("plain")));
  const Ship& skiff = loaded->ships[2].ship;
  EXPECT_EQ(skiff.source_display, "Arc Mod");
  EXPECT_EQ(skiff.mod_dir, (game() / "mods/arc").native());
  EXPECT_EQ(skiff.sprite_path, "s.png");
  // The mod's own row of a base-game hull id resolves from the base game.
  EXPECT_EQ(loaded->ships[3].ship.file_path, (base_hulls() / "lancer.ship").native());
}

// Only a mod folder path that is text reaches the sprite lookup; file paths get U+FFFD.
TEST_F(ShipListLoad, GameFolderThatIsNotUtf8) {
  // The byte 0xFF never occurs in UTF-8, so no path below this folder is valid text. The name must
  // be set before base_game(), which writes under it.
  game_name_ = "game\xFF";
  base_game();
  write("mods/arc/data/hulls/ship_data.csv", "id\nx\n");
  write("mods/arc/data/hulls/x.ship", R"({"hullSize": "FRIGATE"})");
  auto loaded = load(game().native(), nullptr);
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_EQ(loaded->ships.size(), 3u);
  // The mod folder is left empty rather than altered, since a path with a replacement character
  // would point to no real folder. The other paths carry it as the bytes EF BF BD.
  EXPECT_EQ(loaded->ships[2].ship.mod_dir, "");
  EXPECT_THAT(loaded->ships[2].ship.csv_path, HasSubstr("game\xEF\xBF\xBD/mods/arc/data"));
  EXPECT_THAT(loaded->ships[2].ship.file_path, HasSubstr("game\xEF\xBF\xBD/mods/arc/data"));
}

TEST_F(ShipListLoad, Failures) {
  std::string out;
  // At this point there is neither a folder nor a cache to load from.
  auto none = load(std::nullopt, &out);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "NEED_GAME_DIR");

  // No "mods" folder: the walk fails before it reads anything.
  write("voidfarer-core/data/hulls/ship_data.csv", "id\nlancer\n");
  auto no_mods = load(game().native(), &out);
  ASSERT_FALSE(no_mods);
  EXPECT_EQ(no_mods.error().message, "不是游戏目录（缺少 mods）：" + game().native());
  EXPECT_EQ(out, "");
  EXPECT_FALSE(fs::exists(cache_dir() / "ships.json"));

  // A table that is not UTF-8 fails the load after the sources before it were read; the
  // previous cache stays.
  base_game();
  // This load succeeds and leaves a good cache, which the failing load below must not touch.
  ASSERT_TRUE(load(game().native(), nullptr));
  const std::string before = read(cache_dir() / "ships.json");
  const fs::path bad = write("mods/arc/data/hulls/ship_data.csv", "id\n\xFF\n");
  auto failed = load(game().native(), &out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "读取 ship_data.csv 失败: " + bad.native());
  // Without a mod_info.json the folder name also serves as the display name. The line is printed
  // before the table is read, so it appears although the read then fails.
  EXPECT_THAT(out, HasSubstr("[ship][scan] vanilla: 2 ships\n[ship][scan] 处理 mod=arc(arc)"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("done")));
  EXPECT_EQ(read(cache_dir() / "ships.json"), before);

  // A base game with a hulls folder but no table still has its lines, with 0 ships.
  fs::remove_all(game() / "mods/arc");
  fs::remove(base_hulls() / "ship_data.csv");
  // This load also writes a fresh cache with a valid meta file, so the damage done next is
  // confined to the ships list.
  auto zero = load(game().native(), &out);
  ASSERT_TRUE(zero);
  EXPECT_THAT(out, ::testing::StartsWith("[ship][scan] 处理 vanilla: " + base_hulls().native() +
                                         "\n[ship][scan] vanilla: 0 ships\n"));

  // A ships list file that does not parse is no usable cache: it is kept as .bak.
  std::ofstream(cache_dir() / "ships.json", std::ios::binary) << R"({"ships": [{}]})";
  auto broken = load(std::nullopt, &out);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "NEED_GAME_DIR");
  EXPECT_EQ(read(cache_dir() / "ships.json.bak"), R"({"ships": [{}]})");
}
