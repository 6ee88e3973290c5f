// The shared list road with a small kind of the test's own, shaped like the kinds that always
// scan: every source yields its name, written to the cache and read back at start-up.
#include "common/list_road.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "common/json/json_writer.hpp"
#include "log_capture.hpp"
#include "names_list.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using hullscope::testing_support::ScratchDir;
using ::testing::HasSubstr;

namespace {

// A source with a "names" folder yields its name; one named "bad" fails.
Result<std::vector<std::string>> scan_names(const Installation&, const Source& s, const fs::path&,
                                            FolderIndex&) {
  log_line("[names][scan] " + s.name);
  if (s.name == "bad") return fail("cannot read " + s.name);
  return std::vector<std::string>{s.name};
}

NamesList keep_names(const AppPaths&, std::vector<std::string> items) { return {std::move(items)}; }

const ListKind<std::string, NamesList> kNames{
    .name = "names",
    .folder = "names",
    .scan_source = scan_names,
    .scanned = {"[names][scan] done, total=", ""},
    .score = keep_names,
    .written = {"[names] cache written, names=", ""},
};

class ListRoad : public ::testing::Test {
 protected:
  template <class F>
  std::string printed(F&& f) {
    hullscope::testing_support::start_log_capture();
    f();
    return hullscope::testing_support::end_log_capture();
  }
  void add_source(const fs::path& dir) { scratch.mkdir(dir / "names"); }

  ScratchDir scratch;
  fs::path game = scratch.mkdir("game");
  AppPaths paths{scratch.path() / "data", scratch.path() / "configs"};
  fs::path cache = scratch.path() / "data" / "cache";
};

TEST_F(ListRoad, AFolderLoadAlwaysScansWritesAndIsReadBackAtStart) {
  add_source(game / "voidfarer-core");
  add_source(game / "mods" / "m1");
  scratch.mkdir(game / "mods" / "empty");  // no folder of this kind: no items, no line

  Result<NamesList> first;
  auto out = printed([&] { first = load_list(paths, kNames, game.string()); });
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->names, (std::vector<std::string>{"vanilla", "m1"}));
  EXPECT_EQ(out,
            "[names][scan] vanilla\n[names][scan] m1\n[names][scan] done, total=2\n"
            "[cache] 写入完成: meta=" +
                (cache / "meta.json").string() + ", data=" + (cache / "names.json").string() +
                "\n[names] cache written, names=2\n");

  // A kind that does not reuse its cache scans again, even for an unchanged folder.
  out = printed([&] { (void)load_list(paths, kNames, game.string()); });
  EXPECT_THAT(out, HasSubstr("[names][scan] vanilla\n"));

  Result<NamesList> boot;
  out = printed([&] { boot = load_list(paths, kNames, std::nullopt); });
  ASSERT_TRUE(boot) << boot.error().message;
  EXPECT_EQ(boot->names, first->names);
  EXPECT_EQ(out, "[cache][boot] 直接使用有效缓存（names，目录：" + game.string() + "）\n");
}

TEST_F(ListRoad, FailuresEndTheLoadAndCacheNothing) {
  add_source(game / "voidfarer-core");
  add_source(game / "mods" / "bad");

  Result<NamesList> r;
  auto out = printed([&] { r = load_list(paths, kNames, game.string()); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "cannot read bad");  // the source's own text
  EXPECT_TRUE(out.ends_with("[names][scan] bad\n")) << out;
  EXPECT_FALSE(fs::exists(cache / "meta.json"));

  auto wrapped = kNames;
  wrapped.scan_failed = "scan failed: ";
  printed([&] { r = load_list(paths, wrapped, game.string()); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "scan failed: " + game.string());

  // Without a start-up line of its own, a kind answers NEED_GAME_DIR after the store's.
  out = printed([&] { r = load_list(paths, kNames, std::nullopt); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "NEED_GAME_DIR");
  EXPECT_THAT(out, ::testing::StartsWith("[cache] 启动校验：缓存文件不存在 meta:"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

  // A folder that is not a game folder fails before any source is read, named with what it
  // lacks.
  fs::remove_all(game / "mods");
  out = printed([&] { r = load_list(paths, kNames, game.string()); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "不是游戏目录（缺少 mods）：" + game.string());
  EXPECT_EQ(out, "");
}

}  // namespace
