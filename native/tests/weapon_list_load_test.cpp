// The two roads to the weapons list (from the cache alone, and for a folder) over a copy of
// the sample game, with the data folder and the working folder in a scratch folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "common/installation.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"
#include "weapon/list_load.hpp"

namespace fs = std::filesystem;
using hullscope::testing_support::ScratchDir;
using ::testing::HasSubstr;
using ::testing::Not;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;

namespace {

// Every test works on its own copy of the sample game, so it may delete or rewrite files without
// affecting the sample or another test.
class WeaponLoad : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy(HULLSCOPE_SAMPLE_GAME, game, fs::copy_options::recursive); }

  // Runs `f` and returns what it printed.
  template <class F>
  std::string printed(F&& f) {
    // The return value is the log, so the callable has to hand its own result out through a
    // captured variable. That is why the tests declare their Result before calling this.
    hullscope::testing_support::start_log_capture();
    f();
    return hullscope::testing_support::end_log_capture();
  }

  fs::path list_file() const { return scratch.path() / "xdg/hullscope/cache/weapons.json"; }
  fs::path meta_file() const { return scratch.path() / "xdg/hullscope/cache/meta.json"; }

  // Must stay the first member: game and paths are initialised from its path, and members are
  // initialised in declaration order. It is also destroyed last.
  ScratchDir scratch;
  fs::path game = scratch.path() / "game";
  common::AppPaths paths{scratch.path() / "xdg" / "hullscope", scratch.path() / "configs"};
};

// The marker keeps a file that cannot be read apart from an empty one in a failed comparison.
std::string slurp(const fs::path& p) { return common::read_file_bytes(p).value_or("<absent>"); }

// Passing nullopt means that no folder is known, so there is nothing to scan when the cache is
// missing. The log is compared whole, which also rules out any scan line.
TEST_F(WeaponLoad, BootWithoutCacheNeedsTheGameFolder) {
  common::Result<weapon::WeaponList> r;
  auto out = printed([&] { r = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "NEED_GAME_DIR");
  std::string meta = common::path_text(meta_file());
  EXPECT_EQ(out, "[cache] 启动校验：缓存文件不存在 meta:" + meta + " data:" +
                     common::path_text(list_file()) + "\n[load] 启动时缓存不可用 → 需要选择目录\n");
}

TEST_F(WeaponLoad, FirstLoadScansAndCachesSecondLoadHitsAndWritesNothing) {
  common::Result<weapon::WeaponList> first;
  auto out = printed([&] { first = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_THAT(out, HasSubstr("[load] 开始加载: game_dir=" + game.string() + "\n"));
  EXPECT_THAT(out, HasSubstr("[cache] 缓存不存在: meta:"));
  EXPECT_THAT(out, HasSubstr("[load] 缓存不可用 → 扫描磁盘…\n"));
  EXPECT_THAT(out,
              HasSubstr("[scan] 处理 vanilla: " + (game / "voidfarer-core/data/weapons").string()));
  EXPECT_THAT(out, HasSubstr("[scan] 处理 mod=arclight-armory("));
  // The count in the closing scan line must equal the size of the returned list.
  EXPECT_THAT(out,
              HasSubstr("[scan] 完成，保留 " + std::to_string(first->weapons.size()) + " 项\n"));
  EXPECT_THAT(out, HasSubstr("[cache] 写入完成: meta="));
  // Sources are read side by side, yet each source's lines stay together and in order.
  auto core_table = (game / "voidfarer-core/data/weapons/weapon_data.csv").string();
  auto at = [&](const std::string& s) { return out.find(s); };
  // These offsets check one chain: vanilla's heading, vanilla's table, then the first mod heading.
  // A mod whose scan finishes early must still not print ahead of vanilla.
  EXPECT_LT(at("[scan] 处理 vanilla: "), at("[scan] 读取 weapon_data.csv: " + core_table));
  EXPECT_LT(at("[scan] 读取 weapon_data.csv: " + core_table), at("[scan] 处理 mod="));
  EXPECT_LT(at("[scan] 处理 mod=arclight-armory("),
            at("[scan] 读取 weapon_data.csv: " +
               (game / "mods/arclight-armory/data/weapons/weapon_data.csv").string()));
  EXPECT_LT(at("[scan] 处理 mod="), at("[scan] 完成，保留 "));
  ASSERT_FALSE(first->weapons.empty());
  // The base game comes first.
  EXPECT_EQ(first->weapons.front().weapon.source, "vanilla");
  EXPECT_EQ(first->weapons.back().weapon.source, "arclight-armory");

  auto meta = common::parse_cache_meta(slurp(meta_file()));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->game_dir, game.string());
  // The stored fingerprint must equal one computed now from the same folder, since the boot road
  // compares the two before it uses the cache.
  EXPECT_EQ(meta->env_hash, common::compute_env_hash(game.string()).value());

  std::string meta_before = slurp(meta_file()), list_before = slurp(list_file());
  // The write time catches a rewrite with identical bytes, which comparing the contents would
  // miss.
  auto stamp = fs::last_write_time(list_file());
  common::Result<weapon::WeaponList> second;
  out = printed([&] { second = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_TRUE(second);
  EXPECT_THAT(out, HasSubstr("[cache] 尝试读取缓存: "));
  EXPECT_THAT(out, HasSubstr("[cache] 命中缓存（weapons）\n"));
  EXPECT_THAT(out, Not(HasSubstr("[scan]")));
  EXPECT_THAT(out, Not(HasSubstr("写入完成")));
  EXPECT_EQ(slurp(meta_file()), meta_before);
  EXPECT_EQ(slurp(list_file()), list_before);
  EXPECT_EQ(fs::last_write_time(list_file()), stamp);
  // Comparing the lists as text covers every field that is written out, not just the number of
  // weapons.
  EXPECT_EQ(common::pretty_list_text(*second), common::pretty_list_text(*first));

  // The boot road now answers the same list from the cache.
  common::Result<weapon::WeaponList> boot;
  out = printed([&] { boot = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_TRUE(boot);
  // Equality on the whole log means that the boot road prints this one line and scans nothing.
  EXPECT_EQ(out, "[cache][boot] 直接使用有效缓存（weapons，目录：" + game.string() + "）\n");
  EXPECT_EQ(boot->weapons.size(), first->weapons.size());
}

// A mod changed in place keeps the fingerprint: the cache still answers, unless the caller
// asks for a rescan, which reads the files and stores what it read.
TEST_F(WeaponLoad, ARescanReadsAModChangedInPlace) {
  ASSERT_TRUE(printed([&] { (void)weapon::load_weapon_list(paths, game.string()); }).size());
  auto table = game / "mods" / "arclight-armory" / "data" / "weapons" / "weapon_data.csv";
  std::string text = slurp(table);
  // The comma ties the match to the end of the name cell. "Storm Needler" has 13 characters, so
  // inserting at at + 13 puts " Mk2" before the comma and leaves the other columns alone.
  const size_t at = text.find("Storm Needler,");
  ASSERT_NE(at, std::string::npos);
  ASSERT_TRUE(common::write_file_with_parent(table, text.insert(at + 13, " Mk2")));
  auto names = [](const weapon::WeaponList& list) {
    std::vector<std::string> out;
    for (const auto& item : list.weapons) out.push_back(item.weapon.name);
    return out;
  };

  common::Result<weapon::WeaponList> reused, rescanned;
  auto out = printed([&] { reused = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_TRUE(reused);
  EXPECT_THAT(out, HasSubstr("[cache] 命中缓存（weapons）\n"));
  // Contains compares whole elements, so "Storm Needler Mk2" would not satisfy it. The old name
  // here proves that the cache answered although the table on disk has changed.
  EXPECT_THAT(names(*reused), ::testing::Contains("Storm Needler"));

  out = printed([&] {
    rescanned = weapon::load_weapon_list(paths, game.string(), common::FolderCache::Rescan);
  });
  ASSERT_TRUE(rescanned) << rescanned.error().message;
  // A rescan does not even try the cache, rather than reading it and throwing the result away.
  EXPECT_THAT(out, Not(HasSubstr("[cache] 尝试读取缓存")));
  EXPECT_THAT(out, HasSubstr("[scan] 处理 mod=arclight-armory("));
  EXPECT_THAT(out, HasSubstr("[cache] 写入完成: meta="));
  EXPECT_THAT(names(*rescanned), ::testing::Contains("Storm Needler Mk2"));
  EXPECT_THAT(names(*rescanned), Not(::testing::Contains("Storm Needler")));
  EXPECT_EQ(reused->weapons.size(), rescanned->weapons.size());

  common::Result<weapon::WeaponList> boot;
  printed([&] { boot = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_TRUE(boot);
  // The boot road only reads the cache, so finding the new name here shows that the rescan stored
  // its list.
  EXPECT_THAT(names(*boot), ::testing::Contains("Storm Needler Mk2"));
}

// The trailing slash leads to the same folder on disk, but the path is compared as written. The
// load scans again and stores the new spelling in meta.json.
TEST_F(WeaponLoad, AFolderWrittenDifferentlyMissesTheCache) {
  ASSERT_TRUE(printed([&] { (void)weapon::load_weapon_list(paths, game.string()); }).size());
  common::Result<weapon::WeaponList> r;
  auto out = printed([&] { r = weapon::load_weapon_list(paths, game.string() + "/"); });
  ASSERT_TRUE(r);
  EXPECT_THAT(out, HasSubstr("[cache] 环境不匹配 → 忽略缓存\n"));
  EXPECT_THAT(out, HasSubstr("[load] 缓存不可用 → 扫描磁盘…"));
  EXPECT_EQ(common::parse_cache_meta(slurp(meta_file()))->game_dir, game.string() + "/");
}

TEST_F(WeaponLoad, BootRoadFollowsTheSetOfModFolders) {
  ASSERT_TRUE(printed([&] { (void)weapon::load_weapon_list(paths, game.string()); }).size());
  // Has to be read before the new folder is added, because the expected log below shows both the
  // stored and the current fingerprint.
  std::string stored = common::parse_cache_meta(slurp(meta_file()))->env_hash;

  // An empty folder is enough: adding its name under mods changes the fingerprint, with no weapon
  // file touched.
  fs::create_directories(game / "mods" / "new-mod");
  common::Result<weapon::WeaponList> r;
  auto out = printed([&] { r = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "NEED_GAME_DIR");
  EXPECT_EQ(out, "[cache][boot] 环境已变化（mods/目录变动）→ 忽略缓存\n  meta.env_hash=" + stored +
                     "\n  curr.env_hash=" + common::compute_env_hash(game.string()).value() +
                     "\n[load] 启动时缓存不可用 → 需要选择目录\n");

  // Without a "mods" folder the stored folder is no game folder: named, not NEED_GAME_DIR.
  fs::remove_all(game / "mods");
  out = printed([&] { r = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "不是游戏目录（缺少 mods）：" + game.string());
  // This failure comes before any verdict on the cache is printed, unlike the changed fingerprint
  // above.
  EXPECT_EQ(out, "");
}

TEST_F(WeaponLoad, CorruptListIsBackedUpAndTheFolderRoadScansAgain) {
  ASSERT_TRUE(printed([&] { (void)weapon::load_weapon_list(paths, game.string()); }).size());
  std::string good = slurp(list_file());
  // Half of the JSON text cannot be parsed, while meta.json stays valid. The checks on folder and
  // fingerprint therefore pass and the failure comes from reading the list.
  std::string cut = good.substr(0, good.size() / 2);
  ASSERT_TRUE(common::write_file_with_parent(list_file(), cut));

  common::Result<weapon::WeaponList> boot;
  auto out = printed([&] { boot = weapon::load_weapon_list(paths, std::nullopt); });
  ASSERT_FALSE(boot);
  EXPECT_EQ(boot.error().message, "NEED_GAME_DIR");
  EXPECT_THAT(
      out,
      HasSubstr("[cache][boot] 解析 weapons.json 失败: " + common::path_text(list_file()) + " → "));
  fs::path bak = list_file();
  // Appends to the whole name and gives weapons.json.bak; replace_extension would give weapons.bak
  // instead.
  bak += ".bak";
  EXPECT_EQ(slurp(bak), cut);
  EXPECT_EQ(slurp(list_file()), cut);  // left in place

  common::Result<weapon::WeaponList> again;
  out = printed([&] { again = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_TRUE(again);
  EXPECT_THAT(out, HasSubstr("[cache][warn] 解析 weapons.json 失败: "));
  EXPECT_THAT(out, HasSubstr("[load] 缓存不可用 → 扫描磁盘…"));
  // Only the folder road can repair the list, because it knows what to scan. The boot road left
  // the cut text in place.
  EXPECT_NE(slurp(list_file()), cut);
  EXPECT_TRUE(common::read_record_text<weapon::WeaponList>(slurp(list_file())));
}

// A source without a weapons folder costs a warning, not the load. This holds for the base game as
// well as for a mod.
TEST_F(WeaponLoad, SourcesWithoutWeaponsAreSkippedWithTheirLine) {
  fs::remove_all(game / "voidfarer-core" / "data" / "weapons");
  fs::create_directories(game / "mods" / "empty-mod");
  common::Result<weapon::WeaponList> r;
  auto out = printed([&] { r = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(out, HasSubstr("[scan][warn] 未发现 vanilla weapons 目录: " +
                             (game / "voidfarer-core/data/weapons").string() + "\n"));
  EXPECT_THAT(out, HasSubstr("[scan][warn] mod 缺少 weapons 目录: " +
                             (game / "mods/empty-mod/data/weapons").string() + " → 跳过\n"));
  for (const auto& item : r->weapons) EXPECT_NE(item.weapon.source, "vanilla");
}

// A missing weapons folder is skipped, but a table that is there and cannot be read ends the load.
// The message names the game folder, not the table, and no partial list is cached.
TEST_F(WeaponLoad, ATableThatCannotBeReadFailsTheWholeLoad) {
  auto table = game / "mods" / "arclight-armory" / "data" / "weapons" / "weapon_data.csv";
  fs::remove(table);
  fs::create_directories(table);  // exists, opens, but reads fail
  common::Result<weapon::WeaponList> r;
  printed([&] { r = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "扫描游戏目录失败: " + game.string());
  EXPECT_FALSE(fs::exists(list_file()));
}

TEST_F(WeaponLoad, AFailingSourceEndsTheOutputWhereAOneByOneScanWould) {
  // Enough mods that several threads scan at once; one in the middle of the mods' order fails.
  auto donor = game / "mods" / "arclight-armory";
  for (int i = 0; i < 12; ++i)
    fs::copy(donor, game / "mods" / ("copy-" + std::to_string(i)), fs::copy_options::recursive);
  // The order comes from the same kind of listing instead of being assumed, so the test does not
  // depend on how names such as copy-2 and copy-10 sort.
  auto mods = common::scan_mod_names(game.string());
  ASSERT_TRUE(mods);
  std::vector<std::string> order;
  for (const auto& [name, display] : *mods) order.push_back(name);
  // The middle index leaves mods on both sides of the failure. With 13 mods it would be 6, giving
  // six before and six after.
  const size_t bad = order.size() / 2;
  auto table = game / "mods" / order[bad] / "data" / "weapons" / "weapon_data.csv";
  fs::remove(table);
  fs::create_directories(table);

  // Thread timing differs between runs, so the check is repeated. A failed load stores no list, so
  // each round has to scan again.
  for (int round = 0; round < 5; ++round) {
    common::Result<weapon::WeaponList> r;
    auto out = printed([&] { r = weapon::load_weapon_list(paths, game.string()); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "扫描游戏目录失败: " + game.string());
    // The opening bracket ends the name; without it, the line for copy-1 would also match copy-10.
    auto mod_line = [&](size_t i) { return "[scan] 处理 mod=" + order[i] + "("; };
    // Everything up to the failing source, in source order, and nothing after it.
    size_t last = out.find("[scan] 处理 vanilla: ");
    ASSERT_NE(last, std::string::npos);
    // Includes the failing mod itself, whose heading is still printed. Moving last forward each
    // time makes the headings appear in strictly rising order.
    for (size_t i = 0; i <= bad; ++i) {
      size_t at = out.find(mod_line(i));
      ASSERT_NE(at, std::string::npos) << order[i];
      EXPECT_GT(at, last) << order[i];
      last = at;
    }
    // Other threads may already have scanned these mods, but their lines must not reach the log.
    for (size_t i = bad + 1; i < order.size(); ++i)
      EXPECT_THAT(out, Not(HasSubstr(mod_line(i)))) << order[i];
    // The log stops at the line announcing the read that fails, with no closing scan line after
    // it.
    EXPECT_TRUE(out.ends_with("[scan] 读取 weapon_data.csv: " + table.string() + "\n")) << out;
  }
  EXPECT_FALSE(fs::exists(list_file()));
}

// The folder road gives the same message as the boot road does for a stored folder that has lost
// its mods.
TEST_F(WeaponLoad, AGameFolderWithoutModsIsNamedWithWhatItLacks) {
  fs::remove_all(game / "mods");
  common::Result<weapon::WeaponList> r;
  printed([&] { r = weapon::load_weapon_list(paths, game.string()); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "不是游戏目录（缺少 mods）：" + game.string());
}

}  // namespace
