/*
 * Checks a folder scan and the reading of item texts, comparing the weapons returned and the exact
 * log written on the way. A folder scan runs inside a log capture, so its log comes back as text
 * while the outcome is handed out through a reference. One test scans a fixture folder, the next
 * builds a fresh temporary folder for each table row, and the last passes strings straight to the
 * item reader. Expected logs are compared whole, so a reworded or reordered scan message fails
 * here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/files/fs.hpp"
#include "log_capture.hpp"
#include "weapon/scan.hpp"

using namespace hullscope;
using namespace hullscope::weapon;
namespace fs = std::filesystem;

namespace {

// The capture has to begin before the scan and end after it, or the scan's lines are lost. The
// tests find the two fixed names again as source and source_display.
std::string scan_lines(const fs::path& dir, common::Result<std::vector<Weapon>>& out) {
  hullscope::testing_support::start_log_capture();
  out = scan_weapon_dir(dir, "modA", "Mod A");
  return hullscope::testing_support::end_log_capture();
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X's, so the template has to be a string of our
    // own and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "hullscope-scan-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code reports a failed removal in ec instead of throwing; an
    // exception leaving a destructor would end the program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Parent folders are made first, so rel may be "sub/a.wpn". Binary mode keeps bytes such as
  // "\r\n" and "\xff" as given, and the temporary stream closes at the end of its statement, so
  // the file is complete before the scan starts.
  void write(const std::string& rel, std::string_view bytes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

}  // namespace

TEST(WeaponScan, FixtureFolder) {
  const fs::path dir = fs::path(HULLSCOPE_FIXTURES) / "weapon_scan" / "weapons";
  const std::string d = dir.string();
  common::Result<std::vector<Weapon>> r;
  std::string out = scan_lines(dir, r);
  ASSERT_TRUE(r) << r.error().message;

  // Five ids are skipped but only nosize and emptytype get a warning line of their own; missing,
  // ../evil and .. show up just in the summary.
  EXPECT_EQ(out,
            "[scan] 读取 weapon_data.csv: " + d +
                "/weapon_data.csv\n"
                "[scan] 读取 weapons.csv: " +
                d +
                "/weapons.csv\n"
                "[scan][wpn][warn] 解析失败或缺字段: " +
                d +
                "/nosize.wpn (id=nosize)\n"
                "[scan][wpn][warn] 解析失败或缺字段: " +
                d +
                "/emptytype.wpn (id=emptytype)\n"
                "[scan][skip] 本目录 5 条缺少 .wpn 或缺字段（type/size）：missing, nosize, "
                "emptytype, ../evil, ..\n"
                "[scan][skip] 本目录 1 条缺少伤害类型（weapons.csv[type] + weapon_data.csv[type] "
                "回退后仍缺）\n");

  ASSERT_EQ(r->size(), 3u);
  const Weapon& gun = (*r)[0];
  EXPECT_EQ(gun.id, "lgun");
  EXPECT_EQ(gun.name, "Light Gun");
  EXPECT_EQ(gun.source, "modA");
  EXPECT_EQ(gun.source_display, "Mod A");
  EXPECT_EQ(gun.file_path, d + "/lgun.wpn");
  EXPECT_EQ(gun.csv_path, d + "/weapon_data.csv");
  EXPECT_EQ(gun.slot_size, "SMALL");
  EXPECT_EQ(gun.weapon_type, "BALLISTIC");
  EXPECT_EQ(gun.damage_type, "ENERGY");  // weapons.csv beats the table's own column
  // The later of two headers equal after trimming wins; a blank header is left out.
  EXPECT_EQ(gun.raw_csv, (TextMap{{"hint", "pd"},
                                  {"id", "lgun"},
                                  {"name", "Light Gun"},
                                  {"tier", "2"},
                                  {"type", "KINETIC"}}));
  EXPECT_EQ(gun.raw_wpn,
            (TextMap{{"id", "lgun"}, {"range", "700"}, {"size", "SMALL"}, {"type", "BALLISTIC"}}));

  const Weapon& laser = (*r)[1];
  EXPECT_EQ(laser.id, "laser");
  EXPECT_EQ(laser.slot_size, "SMALL");  // the quoted value beats an earlier bare one
  EXPECT_EQ(laser.weapon_type, "ENERGY");
  // No type of its own and none in weapons.csv: the comment row's type is the fallback.
  EXPECT_EQ(laser.damage_type, "FRAGMENTATION");
  EXPECT_EQ(
      laser.raw_wpn,
      (TextMap{{"id", "laser"}, {"size", "SMALL"}, {"specClass", "beam"}, {"type", "ENERGY"}}));

  const Weapon& quoted = (*r)[2];
  EXPECT_EQ(quoted.id, "quoted");
  EXPECT_EQ(quoted.name, "Quoted");
  EXPECT_EQ(quoted.raw_csv.at("hint"), "a,b");
  EXPECT_EQ(quoted.weapon_type, "MISSILE");  // a commented-out key still matches first
  EXPECT_EQ(quoted.slot_size, "LARGE");
  EXPECT_EQ(quoted.damage_type, "ENERGY");  // the later of two weapons.csv rows
  // The value stays text in the spelling with an exponent; it is not turned into 150.
  EXPECT_EQ(quoted.raw_wpn.at("damage"), "1.5e2");
}

// A missing weapon table is a success with no weapons, while a folder in its place is an error.
// The line announcing a table is logged before the read, so it appears even when the read fails.
// weapons.csv may be missing without a word in the log.
TEST(WeaponScan, TablesAbsentOrUnusable) {
  const std::string wpn = R"({"type":"BALLISTIC","size":"SMALL"})";
  // In the case where every row fails, a.wpn is usable but its row has no damage type, which gives
  // the count of 1. b.wpn (a lone 0xff byte) and c.wpn (no fields) give the count of 2, yet only c
  // gets a warning line. Of the seven skipped ids five are named, and 7 - 5 = 2 go into the
  // closing count.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // a value "<dir>" makes a folder
    std::string lines;                                       // with "@" for the weapons folder
    std::string error = {};                                  // empty: succeeds with `count` weapons
    size_t count = 0;
  } cases[] = {
      {"no weapon table, even with the other files",
       {{"weapons.csv", "id,type\na,KINETIC\n"}, {"a.wpn", wpn}},
       "[scan][warn] 缺少 weapon_data.csv: @ → 本目录跳过\n"},
      {"headers found ignoring ASCII case",
       {{"weapon_data.csv", "Name,ID,TYPE\nGun,a,KINETIC\n"}, {"a.wpn", wpn}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n",
       "",
       1},
      {"an untrimmed header is not found; weapons.csv is then never read",
       {{"weapon_data.csv", "name, id,type\nGun,a,KINETIC\n"}, {"weapons.csv", "<dir>"}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan][warn] 从 @/weapon_data.csv 未获取到任何记录\n"},
      {"an empty table",
       {{"weapon_data.csv", ""}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan][warn] 从 @/weapon_data.csv 未获取到任何记录\n"},
      {"a weapon table that cannot be read",
       {{"weapon_data.csv", "<dir>"}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n",
       "Is a directory"},
      {"a type table that cannot be read",
       {{"weapon_data.csv", "name,id,type\nGun,a,KINETIC\n"}, {"weapons.csv", "<dir>"}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan] 读取 weapons.csv: @/weapons.csv\n",
       "Is a directory"},
      {"every row fails: summary lines, no error",
       {{"weapon_data.csv", "name,id,type\nA,a,\nB,b,KINETIC\nC,c,KINETIC\n"},
        {"a.wpn", wpn},
        {"b.wpn", "\xff"},
        {"c.wpn", "{}"}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan][wpn][warn] 解析失败或缺字段: @/c.wpn (id=c)\n"
       "[scan][skip] 本目录 2 条缺少 .wpn 或缺字段（type/size）：b, c\n"
       "[scan][skip] 本目录 1 条缺少伤害类型（weapons.csv[type] + weapon_data.csv[type] "
       "回退后仍缺）\n"},
      {"more than a handful of skipped ids: the first five, then a count",
       {{"weapon_data.csv", "name,id,type\nA,a,K\nB,b,K\nC,c,K\nD,d,K\nE,e,K\nF,f,K\nG,g,K\n"}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan][skip] 本目录 7 条缺少 .wpn 或缺字段（type/size）：a, b, c, d, e …（另 2 条）\n"},
      {"an id naming a sub-folder is no item file of this folder, nor one with a backslash",
       {{"weapon_data.csv", "name,id,type\nA,sub/a,KINETIC\nB,b,KINETIC\nC,a\\b,KINETIC\n"},
        {"sub/a.wpn", wpn},
        {"a\\b.wpn", wpn},
        {"b.wpn", wpn}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n"
       "[scan][skip] 本目录 2 条缺少 .wpn 或缺字段（type/size）：sub/a, a\\b\n",
       "",
       1},
      {"CRLF line ends and a byte-order mark",
       {{"weapon_data.csv", "\xEF\xBB\xBFname,id,type\r\nGun,a,KINETIC\r\n"}, {"a.wpn", wpn}},
       "[scan] 读取 weapon_data.csv: @/weapon_data.csv\n",
       "",
       1},
  };
  for (const auto& c : cases) {
    TempFolder tmp;
    for (const auto& [name, content] : c.files) {
      if (content == "<dir>")
        fs::create_directories(tmp.path() / name);
      else
        tmp.write(name, content);
    }
    std::string expect = c.lines;
    // Each round searches from the start again, so the loop ends only if the temporary path has no
    // '@' itself.
    for (size_t at; (at = expect.find('@')) != std::string::npos;)
      expect.replace(at, 1, tmp.path().string());
    common::Result<std::vector<Weapon>> r;
    EXPECT_EQ(scan_lines(tmp.path(), r), expect) << c.what;
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().message;
      EXPECT_EQ(r->size(), c.count) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
    }
  }
}

// The first quoted value of a key wins, even an empty one, and a bare value counts only if there
// is no quoted one. Nested pairs are taken in text order, so an inner "type" hides a later outer
// one. A value ends at the next quote, escaped or not: "x\"y" gives x\. In "a":"b":"c" the "b" is
// used up as a value and cannot be a key as well. Text that is not valid UTF-8 gives an empty map.
TEST(WeaponScan, ItemFilePairs) {
  struct Case {
    std::string text;
    TextMap pairs;
  } cases[] = {
      {R"({"size": "SMALL", "size": MEDIUM})", {{"size", "SMALL"}}},
      {R"({"size": MEDIUM, "size": "SMALL"})", {{"size", "SMALL"}}},
      {R"({"size":MEDIUM})", {{"size", "MEDIUM"}}},
      {R"({"type": "", "type": "BALLISTIC"})", {{"type", ""}}},
      {R"({"a": "x\"y"})", {{"a", "x\\"}}},
      // A quoted value never spans lines, yet takes a carriage return.
      {"{\"a\": \"x\ny\"}", {}},
      {"{\"a\": \"x\ry\"}", {{"a", "x\ry"}}},
      // Unicode white space around the colon; U+200B and U+180E are none.
      {"\"a\"\u3000:\u00a0\"v\", \"b\"\u0085:\u2028W", {{"a", "v"}, {"b", "W"}}},
      {"\"a\":\u200b\"v\"", {}},
      {"\"a\":\u180e\"v\", \"b\"\u180e:1", {}},
      {R"({"n": -1.5e-3, "list": [1, 2], "obj": {"k": "v"}})", {{"k", "v"}, {"n", "-1.5e-3"}}},
      {R"({"outer": {"type": "X"}, "type": "Y"})", {{"type", "X"}}},
      {R"("a":"b":"c")", {{"a", "b"}}},
      {R"("ключ": "v", "k_1": "中文")", {{"k_1", "中文"}}},
      {"\"a\": \"v\xff\"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wpn_item_map(c.text), c.pairs) << c.text;
}
