/*
 * Tests the on-disk list cache from outside: they write meta and list files, damage or remove
 * them, and compare the results, the files left behind and often the exact printed text. The
 * fixture gives each test its own scratch folder holding a data folder path and a small game
 * folder, and puts the environment back afterwards. A load answers in two layers: the outer result
 * fails on an error, while an inner empty optional means there is simply no usable cache. Meta is
 * shared by all kinds and carries a fingerprint of the game folder, so most tests take
 * current_meta first, write a pair, change one thing and load again.
 */
#include "common/files/cache_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "common/installation.hpp"
#include "common/json/json_writer.hpp"
#include "log_capture.hpp"
#include "names_list.hpp"
#include "platform/data_folder.hpp"
#include "weapon/records.hpp"

using namespace hullscope;
using namespace hullscope::common;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Makes missing parent folders, so a test can place a file such as sub/f directly. Binary mode
// keeps the bytes exactly as given, and the temporary stream closes at the end of the statement,
// so the file is complete on return.
void write_raw(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// An unreadable file gives a marker text, so a comparison fails with a legible message instead of
// dereferencing an empty result.
std::string read_raw(const fs::path& p) {
  auto t = read_file_bytes(p);
  return t ? *t : "<unreadable>";
}

// A list of one record with its nested maps, score and colour filled in. The total 42.5 has an
// exact binary form, so rounding cannot disturb the text comparison after a round trip.
weapon::WeaponList one_weapon() {
  weapon::WeaponWithScore e;
  e.weapon = {"w1",
              "Gun",
              "vanilla",
              "原版",
              "/g/w1.wpn",
              "/g/weapon_data.csv",
              "SMALL",
              "BALLISTIC",
              "KINETIC",
              {{"id", "w1"}},
              {{"type", "BALLISTIC"}}};
  e.score.total = 42.5f;
  e.score.comment = "ok";
  e.color = "#123456";
  return {{e}};
}

class CacheStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so it needs a mutable string; the
    // finished path is then read from that same string.
    std::string tmpl = (fs::temp_directory_path() / "hullscope-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Both variables are saved before a test body can change them, because TearDown replays
    // exactly what was recorded here.
    save("XDG_DATA_HOME");
    save("HOME");
    // This path is only computed, not created: several tests check that the cache operations make
    // the folder themselves.
    data_ = root_ / "xdg" / "hullscope";
    paths_.data_dir = data_;
    cache_ = data_ / "cache";
    meta_ = cache_ / "meta.json";
    game_ = root_ / "game";
    // A folder counts as a game folder here only with both voidfarer-core and mods present;
    // BootCheckReasons takes each away in turn.
    fs::create_directories(game_ / "voidfarer-core");
    fs::create_directories(game_ / "mods" / "modA");
  }
  void TearDown() override {
    // A variable that was unset is unset again rather than set to an empty text, since the two are
    // different states.
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // With the error code overload a failed removal is ignored instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The value is copied at once, because the pointer from getenv may stop being valid after a
  // later setenv or unsetenv.
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  // Fingerprints the game folder as it is at the moment of the call, so call it before changing
  // that folder. The fixed time keeps the meta text predictable. EXPECT is used because ASSERT
  // cannot return from a function that has a value to give.
  CacheMeta current_meta() {
    auto h = compute_env_hash(game_.string());
    EXPECT_TRUE(h);
    return {game_.string(), h ? *h : "", 1700000000};
  }
  // Runs `f` and answers what it printed.
  template <class F>
  std::string printed(F&& f) {
    // An ASSERT inside the passed lambda returns from that lambda alone: the capture still ends,
    // and the calling test goes on.
    hullscope::testing_support::start_log_capture();
    f();
    return hullscope::testing_support::end_log_capture();
  }

  // Everything lies below root_, so removing that one folder cleans up. meta_ is the one meta file
  // shared by all list kinds in cache_.
  fs::path root_, data_, cache_, meta_, game_;
  AppPaths paths_;
  // Name and former value; nullopt stands for a variable that was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// An absolute XDG_DATA_HOME wins; an empty, unset or relative one falls back to HOME, which must
// itself be absolute. With neither usable, every cache call fails instead of picking some other
// folder.
TEST_F(CacheStore, DataFolderLocation) {
  std::string xdg = (root_ / "x").string(), home = (root_ / "h").string();
  struct Case {
    const char* xdg;     // nullptr: unset
    const char* home;    // nullptr: unset
    std::string expect;  // empty: the folder cannot be located
  } cases[] = {
      {xdg.c_str(), home.c_str(), xdg + "/hullscope"},
      {"", home.c_str(), home + "/.local/share/hullscope"},
      {nullptr, home.c_str(), home + "/.local/share/hullscope"},
      {"relative/dir", home.c_str(), home + "/.local/share/hullscope"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {nullptr, "relative", ""},
  };
  for (const auto& c : cases) {
    // A null pointer removes the variable while "" sets it to empty, so the table can tell both
    // states apart. Both variables are set anew in each round, and nothing carries over from the
    // previous case.
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    paths_ = platform::app_paths_from_environment();
    auto dir = app_data_dir(paths_);
    if (c.expect.empty()) {
      ASSERT_FALSE(dir) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
      EXPECT_EQ(dir.error().message, "无法定位本地数据目录");
      EXPECT_FALSE(cache_meta_path(paths_));
      EXPECT_FALSE(read_cached_meta(paths_));
      EXPECT_FALSE(clear_cache_dir(paths_));
      EXPECT_FALSE(load_list_cache<NamesList>(paths_, "names"));
      EXPECT_FALSE(write_list_cache(paths_, "names", CacheMeta{}, NamesList{}));
    } else {
      ASSERT_TRUE(dir) << dir.error().message;
      EXPECT_EQ(dir->string(), c.expect);
      // Asking for the folder also creates it, parents included.
      EXPECT_TRUE(fs::is_directory(*dir));
      // The path getters do not create the cache folder.
      EXPECT_EQ(cache_meta_path(paths_)->string(), c.expect + "/cache/meta.json");
      EXPECT_EQ(cache_data_path(paths_, "ships")->string(), c.expect + "/cache/ships.json");
      EXPECT_FALSE(fs::exists(*dir / "cache"));
    }
  }

  // A data folder that cannot be created fails with the system's text.
  write_raw(root_ / "file", "x");
  // The path now names a regular file, so no folder can be made there.
  paths_.data_dir = root_ / "file";
  auto dir = app_data_dir(paths_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, "Not a directory");
}

TEST_F(CacheStore, EveryOperationCreatesTheDataFolder) {
  std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"read_cached_meta", [this] { (void)read_cached_meta(paths_); }},
      {"load_list_cache", [this] { (void)load_list_cache<weapon::WeaponList>(paths_, "weapons"); }},
      {"clear_cache_dir", [this] { (void)clear_cache_dir(paths_); }},
      {"write_list_cache",
       [this] { (void)write_list_cache(paths_, "names", CacheMeta{}, NamesList{}); }},
  };
  for (auto& [name, op] : ops) {
    // Removing the parent as well means each operation has to build the whole path again, not just
    // its last part. On the first round nothing exists yet, which remove_all accepts.
    fs::remove_all(root_ / "xdg");
    // The operations' results are dropped: whether they succeed does not matter here, only that
    // the folder exists afterwards.
    printed(op);
    EXPECT_TRUE(fs::is_directory(data_)) << name;
  }
}

TEST_F(CacheStore, FirstRunFindsNoCache) {
  // Three layers: the outer optional lets the lambda fill the variable, the Result tells failure
  // from success, and the inner optional tells whether a usable list was found. So *r is the
  // result, **r the optional and ***r the list.
  std::optional<Result<std::optional<weapon::WeaponList>>> r;
  auto out = printed([&] { r = load_list_cache<weapon::WeaponList>(paths_, "weapons"); });
  ASSERT_TRUE(*r);
  EXPECT_FALSE(**r);
  EXPECT_EQ(out, "[cache] 启动校验：缓存文件不存在 meta:" + meta_.string() +
                     " data:" + (cache_ / "weapons.json").string() + "\n");
  EXPECT_TRUE(fs::is_directory(data_));
  // A load creates the data folder but not the cache folder within it.
  EXPECT_FALSE(fs::exists(cache_));

  // A missing meta file is a normal answer here, not a failure.
  auto doc = read_cached_meta(paths_);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->dump(), R"({"exists":false})");
}

TEST_F(CacheStore, WriteThenLoadEachKind) {
  CacheMeta meta = current_meta();
  auto out = printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, one_weapon())); });
  EXPECT_EQ(out, "[cache] 写入完成: meta=" + meta_.string() +
                     ", data=" + (cache_ / "weapons.json").string() + "\n");
  // Pins the exact file text: two-space indent, fields in this order and no line feed at the end.
  EXPECT_EQ(read_raw(meta_), "{\n  \"game_dir\": \"" + game_.string() + "\",\n  \"env_hash\": \"" +
                                 meta.env_hash + "\",\n  \"updated_at\": 1700000000\n}");
  EXPECT_EQ(read_raw(cache_ / "weapons.json"), common::pretty_list_text(one_weapon()));

  std::optional<Result<std::optional<weapon::WeaponList>>> r;
  out = printed([&] { r = load_list_cache<weapon::WeaponList>(paths_, "weapons"); });
  ASSERT_TRUE(*r) << (*r).error().message;
  ASSERT_TRUE(**r);
  // Compares the lists through their written text, which covers the nested fields without needing
  // an equality operator on the records.
  EXPECT_EQ(common::pretty_list_text(***r), common::pretty_list_text(one_weapon()));
  EXPECT_EQ(out, "[cache][boot] 直接使用有效缓存（weapons，目录：" + game_.string() + "）\n");

  // The meta file is shared: a kind without its own list file has no usable cache, while
  // another kind's write leaves the weapons list usable.
  out = printed([&] { EXPECT_FALSE(*load_list_cache<NamesList>(paths_, "names")); });
  EXPECT_THAT(out, StartsWith("[cache] 启动校验：缓存文件不存在"));
  printed([&] { ASSERT_TRUE(write_list_cache(paths_, "names", meta, NamesList{{"a", "b"}})); });
  EXPECT_EQ(read_raw(cache_ / "names.json"), "{\n  \"names\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  // The second write replaced the shared meta with the same folder and fingerprint, so both kinds
  // must load from it.
  printed([&] {
    auto names = load_list_cache<NamesList>(paths_, "names");
    ASSERT_TRUE(names && *names);
    EXPECT_EQ((*names)->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(*load_list_cache<weapon::WeaponList>(paths_, "weapons"));
  });
}

// The reader takes an object in any field order, ignores unknown fields and also accepts a
// three-element array by position. The time must be a plain 64-bit integer: 9223372036854775807
// reads and one more is refused, as are 1.5, -0 and even 1e9, although that is a whole number. A
// repeated field, trailing text or a leading byte order mark fails too.
TEST_F(CacheStore, MetaRecordReader) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"({"game_dir":"g","env_hash":"h","updated_at":-5})", nullptr},
      {R"({"updated_at":9223372036854775807,"extra":[{}],"env_hash":"h","game_dir":"g"})", nullptr},
      {R"(["g","h",7])", nullptr},
      {" {\"game_dir\":\"g\",\"env_hash\":\"h\",\"updated_at\":1}\r\n", nullptr},
      {R"({"game_dir":"g","env_hash":"h"})", "missing field `updated_at`"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":1e9})",
       "invalid type: floating point `1e9`, expected i64"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":-0})",
       "invalid type: floating point `-0`, expected i64"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":"1"})", "invalid type: string \"1\""},
      {R"({"game_dir":"g","game_dir":"g","env_hash":"h","updated_at":1})",
       "duplicate field `game_dir`"},
      {R"(["g","h"])", "invalid length 2, expected struct CacheMeta with 3 elements"},
      {R"(null)", "invalid type: null, expected struct CacheMeta"},
      {R"({"game_dir":"g","env_hash":"h","updated_at":1} x)", "trailing characters"},
      {"\xEF\xBB\xBF{\"game_dir\":\"g\",\"env_hash\":\"h\",\"updated_at\":1}", "expected value"},
  };
  for (const auto& c : cases) {
    auto m = parse_cache_meta(c.text);
    if (!c.error) {
      EXPECT_TRUE(m) << c.text << ": " << m.error().message;
      if (m) {
        EXPECT_EQ(m->game_dir, "g");
      }
    } else {
      ASSERT_FALSE(m) << c.text;
      EXPECT_THAT(m.error().message, StartsWith(c.error)) << c.text;
      EXPECT_THAT(m.error().message, HasSubstr(" at line 1 column ")) << c.text;
    }
  }
  // The writer's text reads back.
  CacheMeta meta{"G/\"q\"", "abc", INT64_MIN};
  // The quotes in the folder name must be escaped to survive, and INT64_MIN covers the lower end
  // of the time's range.
  auto back = parse_cache_meta(cache_meta_pretty_json(meta));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->game_dir, meta.game_dir);
  EXPECT_EQ(back->updated_at, INT64_MIN);
}

TEST_F(CacheStore, BootCheckReasons) {
  CacheMeta meta = current_meta();
  fs::path list = cache_ / "weapons.json";
  std::string mp = meta_.string(), lp = list.string();
  // Loads into the caller's variable and returns the printed text, so each case can check both the
  // answer and its reason.
  auto check = [&](std::optional<Result<std::optional<weapon::WeaponList>>>& r) {
    return printed([&] { r = load_list_cache<weapon::WeaponList>(paths_, "weapons"); });
  };
  // Drops the whole cache folder, including any backup from the case before, and writes a good
  // pair again. The fingerprint comes from the start of the test, so the game folder must be back
  // in its first state for the pair to be valid.
  auto fresh = [&] {
    fs::remove_all(cache_);
    printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, one_weapon())); });
  };
  std::optional<Result<std::optional<weapon::WeaponList>>> r;

  // Meta file not a CacheMeta.
  struct Case {
    std::string meta_text;
    std::string line;
  } bad_meta[] = {
      {"not json", "[cache][boot] 解析 meta 失败: " + mp + " → expected ident at line 1 column 1"},
      {R"({"game_dir":"g","env_hash":"h"})",
       "[cache][boot] 解析 meta 失败: " + mp + " → missing field `updated_at` at line 1 column 31"},
      {"\xFF", "[cache][boot] 读取 meta 失败: " + mp + " → stream did not contain valid UTF-8"},
  };
  // A damaged meta is not an error to the caller: the load succeeds with no list, and the printed
  // line gives the reason. In the second text the closing brace is the 31st character, which is
  // where the missing field is noticed.
  for (const auto& c : bad_meta) {
    fresh();
    write_raw(meta_, c.meta_text);
    EXPECT_EQ(check(r), c.line + "\n");
    ASSERT_TRUE(*r);
    EXPECT_FALSE(**r);
  }

  // A meta path that is a folder cannot be read.
  fresh();
  fs::remove(meta_);
  fs::create_directory(meta_);
  EXPECT_EQ(check(r), "[cache][boot] 读取 meta 失败: " + mp + " → Is a directory\n");
  EXPECT_FALSE(**r);

  // A mod folder added since the write: the three fingerprint lines.
  fresh();
  fs::create_directories(game_ / "mods" / "modB");
  // The fingerprint is taken again after adding modB, to give the value expected in the third
  // line.
  auto now = compute_env_hash(game_.string());
  EXPECT_EQ(check(r), "[cache][boot] 环境已变化（mods/目录变动）→ 忽略缓存\n  meta.env_hash=" +
                          meta.env_hash + "\n  curr.env_hash=" + *now + "\n");
  EXPECT_FALSE(**r);
  // Without this the later list cases would stop at the changed fingerprint and never reach the
  // list file.
  fs::remove(game_ / "mods" / "modB");

  // The stored folder's mods folder or base game gone: the error names the folder and what it
  // lacks, no line. The stored folder itself gone: the error names it.
  for (const char* part : {"mods", "voidfarer-core"}) {
    fresh();
    // Moving the part aside instead of deleting it keeps its contents, so it can be put back
    // unchanged for the next round.
    fs::rename(game_ / part, root_ / "moved");
    EXPECT_EQ(check(r), "");
    // Unlike a damaged meta or a changed fingerprint, a game folder that is missing or incomplete
    // fails the outer result.
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().message,
              "不是游戏目录（缺少 " + std::string(part) + "）：" + game_.string());
    fs::rename(root_ / "moved", game_ / part);
  }
  fresh();
  fs::rename(game_, root_ / "moved");
  EXPECT_EQ(check(r), "");
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().message, "游戏目录不存在：" + game_.string());
  fs::rename(root_ / "moved", game_);

  // A list file that is not UTF-8 stays, and its bytes are kept in the backup like those of
  // any list that fails to parse; one that cannot be read at all gets no backup.
  fresh();
  // 0xC3 opens a two-byte sequence, but a quote follows it, so the text is invalid UTF-8 although
  // its JSON shape is whole.
  const std::string not_utf8 = "{\"weapons\":[\"\xC3\"]}";
  write_raw(list, not_utf8);
  EXPECT_EQ(check(r), "[cache][boot] 读取 weapons.json 失败: " + lp +
                          " → stream did not contain valid UTF-8\n");
  EXPECT_FALSE(**r);
  EXPECT_EQ(read_raw(list), not_utf8);
  EXPECT_EQ(read_raw(lp + ".bak"), not_utf8);
  // Starting afresh also removes the backup just made; otherwise the last check here would find
  // that one.
  fresh();
  fs::remove(list);
  fs::create_directory(list);
  EXPECT_EQ(check(r), "[cache][boot] 读取 weapons.json 失败: " + lp + " → Is a directory\n");
  EXPECT_FALSE(fs::exists(lp + ".bak"));
}

TEST_F(CacheStore, CorruptListIsCopiedToBackupAndLeft) {
  CacheMeta meta = current_meta();
  fs::path list = cache_ / "weapons.json";
  fs::path bak = cache_ / "weapons.json.bak";
  printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, one_weapon())); });
  std::string full = read_raw(list);
  // Half of the text ends inside the JSON, which gives the end-of-input parse error expected
  // below.
  std::string cut = full.substr(0, full.size() / 2);
  write_raw(list, cut);
  write_raw(bak, "an older backup");

  // The first round must replace the older backup. The second shows that the damaged list stays in
  // place and that loading it again gives the same answer, line and backup.
  for (int round = 0; round < 2; ++round) {
    std::optional<Result<std::optional<weapon::WeaponList>>> r;
    auto out = printed([&] { r = load_list_cache<weapon::WeaponList>(paths_, "weapons"); });
    ASSERT_TRUE(*r);
    EXPECT_FALSE(**r);
    EXPECT_THAT(out, StartsWith("[cache][boot] 解析 weapons.json 失败: " + list.string() +
                                " → EOF while parsing"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(read_raw(list), cut);
    EXPECT_EQ(read_raw(bak), cut);
  }
  // A list of another kind's record is no list of this kind either.
  printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, NamesList{{"x"}})); });
  // The names record is valid JSON but has the wrong shape for weapons, so it is backed up just
  // like a truncated file.
  printed([&] { EXPECT_FALSE(*load_list_cache<weapon::WeaponList>(paths_, "weapons")); });
  EXPECT_EQ(read_raw(bak), read_raw(list));
}

// Hands back the stored JSON without checking it as a CacheMeta: a missing field or even an array
// passes. The dump lists keys in sorted order, so env_hash comes before game_dir whatever the
// file's order. Text that is not JSON and bytes that are not UTF-8 fail with different messages,
// both naming the file.
TEST_F(CacheStore, CachedMetaAnsweredAsStored) {
  struct Case {
    std::string text;
    std::string answer;  // compact dump; empty: the call fails
    std::string error;
  } cases[] = {
      {"{\n  \"game_dir\": \"G\",\n  \"env_hash\": \"abc\",\n  \"updated_at\": 12\n}",
       R"({"env_hash":"abc","game_dir":"G","updated_at":12})", ""},
      {R"({"game_dir":"G"})", R"({"game_dir":"G"})", ""},
      {"[1,2]", "[1,2]", ""},
      {"{oops", "", "解析缓存元信息 JSON 失败: " + meta_.string()},
      {"\xEF\xBB\xBF{}", "", "解析缓存元信息 JSON 失败: " + meta_.string()},
      {"\xC3", "", "读取缓存元信息失败: " + meta_.string()},
  };
  for (const auto& c : cases) {
    write_raw(meta_, c.text);
    auto doc = read_cached_meta(paths_);
    if (c.answer.empty()) {
      ASSERT_FALSE(doc) << c.text;
      EXPECT_EQ(doc.error().message, c.error);
    } else {
      ASSERT_TRUE(doc) << c.text;
      EXPECT_EQ(doc->dump(), c.answer);
    }
  }
}

TEST_F(CacheStore, ClearRemovesEverything) {
  // No cache folder yet: one is made.
  auto out = printed([&] { ASSERT_TRUE(clear_cache_dir(paths_)); });
  EXPECT_EQ(out, "[cache] 已清理缓存目录: " + cache_.string() + "\n");
  EXPECT_TRUE(fs::is_directory(cache_));

  CacheMeta meta = current_meta();
  printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, one_weapon())); });
  write_raw(cache_ / "weapons.json.bak", "x");
  // A backup and a nested folder are added to show that clearing does not stop at the files a
  // write produces.
  write_raw(cache_ / "sub" / "f", "x");
  printed([&] { ASSERT_TRUE(clear_cache_dir(paths_)); });
  EXPECT_TRUE(fs::is_directory(cache_));
  EXPECT_TRUE(fs::is_empty(cache_));
  auto doc = read_cached_meta(paths_);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->dump(), R"({"exists":false})");
}

TEST_F(CacheStore, FailedListWriteKeepsTheOldPair) {
  CacheMeta old_meta = current_meta();
  printed([&] { ASSERT_TRUE(write_list_cache(paths_, "names", old_meta, NamesList{{"old"}})); });
  fs::path list = cache_ / "weapons.json";
  // The folder is not empty, so the new list file cannot take its place.
  fs::create_directories(list / "blocker");  // a folder where the list file goes

  CacheMeta new_meta = old_meta;
  // Only the time differs, which is enough for the comparison below to notice if the new meta had
  // been put in place despite the failed list.
  new_meta.updated_at = 1800000000;
  std::optional<Result<void>> r;
  auto out = printed([&] { r = write_list_cache(paths_, "weapons", new_meta, one_weapon()); });
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().message, "无法写入缓存：" + list.string() + "：Is a directory");
  // The completion line must not appear for a write that failed.
  EXPECT_EQ(out, "");
  EXPECT_EQ(read_raw(meta_), cache_meta_pretty_json(old_meta));
  EXPECT_TRUE(fs::is_directory(list / "blocker"));
  // No temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(cache_))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

  // A meta file that cannot be written stops before the list.
  fs::remove(meta_);
  // Now the meta path is the blocked one. The names list must still hold "old", since a new list
  // without its meta would break the pair.
  fs::create_directories(meta_ / "blocker");
  r = write_list_cache(paths_, "names", new_meta, NamesList{{"new"}});
  ASSERT_FALSE(*r);
  EXPECT_EQ(read_raw(cache_ / "names.json"), ListCodec<NamesList>::pretty_json({{"old"}}));
}

// Sixteen writers replace the same pair while a reader keeps parsing the meta. Each read must see
// one writer's complete text, and each of the 16 * 6 = 96 writes must print one line.
TEST_F(CacheStore, ConcurrentMetaWritersNeverTearTheFile) {
  constexpr int kWriters = 16;
  constexpr int kRounds = 6;  // every write is flushed to the disk: keep the count small
  const hullscope::testing_support::CacheLockWaitsLong waits_long;
  std::atomic<bool> stop{false};
  std::atomic<int> bad_reads{0}, reads{0};
  std::vector<std::thread> threads;
  // The capture begins before the first thread and ends after the last join, so no writer's line
  // can fall outside the count.
  hullscope::testing_support::start_log_capture();
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Each writer's texts differ in length, so a torn file would not parse.
        CacheMeta m{std::string(static_cast<size_t>(t * 37 + i), 'g'), std::string(64, 'a'),
                    t * 1000 + i};
        // An ASSERT would only return from this thread's lambda, so a failed write ends the whole
        // process instead.
        if (!write_list_cache(paths_, "names", m, NamesList{{std::to_string(t)}})) std::abort();
      }
    });
  }
  std::thread reader([&] {
    while (!stop) {
      auto text = read_text_file(meta_);
      if (!text) continue;  // before the first write
      ++reads;
      // Counted rather than asserted, so the reader keeps going; the main thread judges the total
      // after the join.
      if (!parse_cache_meta(*text)) ++bad_reads;
    }
  });
  // The writers are joined before stop is set, so the reader stays active until the last write is
  // done.
  for (auto& th : threads) th.join();
  stop = true;
  reader.join();
  std::string out = hullscope::testing_support::end_log_capture();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), kWriters * kRounds);
  EXPECT_EQ(bad_reads, 0) << "of " << reads;

  auto m = parse_cache_meta(read_raw(meta_));
  ASSERT_TRUE(m) << m.error().message;
  // The time encodes which write won, and the folder length must agree with it. For t = 2 and i =
  // 3 the time is 2003 and the length 77; reading back, 2003 / 1000 * 37 + 2003 % 1000 is 77 as
  // well. A mix of two writes would not match.
  EXPECT_EQ(m->game_dir.size(),
            static_cast<size_t>(m->updated_at / 1000 * 37 + m->updated_at % 1000));
  auto doc = read_cached_meta(paths_);
  ASSERT_TRUE(doc);
  EXPECT_TRUE((*doc)["updated_at"].is_number_integer());
  for (const auto& e : fs::directory_iterator(cache_))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// Something other than a file at replace.pending must block neither a load nor a write: both
// succeed and remove it. Three shapes and two operations give six runs.
TEST_F(CacheStore, ACommitRecordThatIsNoFileIsRemoved) {
  const CacheMeta meta = current_meta();
  const fs::path record = cache_ / "replace.pending";
  fs::create_directories(root_ / "target");
  const std::pair<const char*, std::function<void()>> shapes[] = {
      {"an empty folder", [&] { fs::create_directory(record); }},
      {"a folder with files", [&] { write_raw(record / "inside" / "f", "x"); }},
      {"a link to a folder", [&] { fs::create_symlink(root_ / "target", record); }},
  };
  for (const auto& [name, make] : shapes)
    for (bool write : {false, true}) {
      SCOPED_TRACE(std::string(name) + (write ? ", then a write" : ", then a check"));
      fs::remove_all(cache_);
      // The good pair is written first: it creates the cache folder the shapes are placed in, and
      // the load below needs it to find a list.
      printed([&] { ASSERT_TRUE(write_list_cache(paths_, "weapons", meta, one_weapon())); });
      make();
      printed([&] {
        if (write) {
          auto w = write_list_cache(paths_, "weapons", meta, one_weapon());
          EXPECT_TRUE(w) << w.error().message;
        } else {
          auto r = load_list_cache<weapon::WeaponList>(paths_, "weapons");
          EXPECT_TRUE(r && *r);
        }
      });
      // symlink_status looks at the link itself; following it would report on the target folder
      // instead.
      EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
    }
  // Only the link may go, never the folder it points to.
  EXPECT_TRUE(fs::is_directory(root_ / "target"));
}
