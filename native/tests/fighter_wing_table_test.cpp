/*
 * Writes small wing and ship CSV tables into scratch folders and checks how load_fighter_source
 * and load_hull_name_map read them. Table puts the text where the loader expects wing_data.csv and
 * hands back the parsed Fighter rows, so most cases are just a text and an expected result. The
 * rest covers names made from wing ids, tables that cannot be read as opposed to absent ones, and
 * the log line written for the hull name map.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/tables/game_table.hpp"
#include "fighter/wing_table.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"

using namespace hullscope::fighter;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

namespace {

// A source with only a wing table: no variant or hull files, so rows keep empty hulls.
struct Table {
  ScratchDir dir;
  // Passed to every load of this Table; a new Table therefore starts with an empty index.
  hullscope::common::FolderIndex folders;
  fs::path hulls() const { return dir.path() / "data/hulls"; }
  hullscope::common::Result<std::vector<Fighter>> load(const std::string& text,
                                                       const HullNameMap& names = {}) {
    // Has to come before the load, and also creates the data/hulls folder that hulls() points to.
    dir.write("data/hulls/wing_data.csv", text);
    return load_fighter_source(folders, hulls(), dir.path() / "data/variants/fighters",
                               dir.path() / "game", "vanilla", "原版", names, "");
  }
  // A failed load is recorded and answered with an empty list, so callers can go on without
  // dereferencing an error. Tests that index into the rows check the size first.
  std::vector<Fighter> wings(const std::string& text) {
    auto r = load(text);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<Fighter>{};
  }
};

// Keeps table order, so comparing ids also checks that rows are not sorted or merged.
std::vector<std::string> ids(const std::vector<Fighter>& wings) {
  std::vector<std::string> out;
  for (const auto& w : wings) out.push_back(w.id);
  return out;
}

}  // namespace

TEST(WingTable, RowsHeadersAndComments) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> ids;
  } cases[] = {
      {"empty file", "", {}},
      {"only comments", "# a\n#id\n", {}},
      {"only a header", "id,role\n", {}},
      {"blank before # is no comment", "id\n  # note\nx\n", {"# note", "x"}},
      {"CRLF as LF", "id,role\r\n# c\r\na,F\r\nb,B", {"a", "b"}},
      {"trimmed headers", " id ,role desc \na,x\n", {"a"}},
      {"exact case: ID is no id column", "ID,role\na,x\n", {}},
      {"blank id left out", "id,role\n  ,x\nb,y\n", {"b"}},
      {"byte-order mark before the header", "\xEF\xBB\xBFid\na\n", {"a"}},
      // The mark keeps the "#" from the start of the line, and the reader then drops it.
      {"byte-order mark before a comment", "\xEF\xBB\xBF#id\nq\n", {}},
  };
  for (const auto& c : cases) {
    // A fresh scratch folder and folder index, so cases cannot affect each other.
    Table t;
    EXPECT_EQ(ids(t.wings(c.text)), c.ids) << c.what;
  }
  Table bom;
  // Because of the mark, the first line does not count as a comment. With the mark dropped, the
  // headers are "#id" and "id", and the row's id comes from the second column.
  auto first = bom.wings("\xEF\xBB\xBF#id,id\nq,r\n");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].raw_csv, (TextMap{{"#id", "q"}, {"id", "r"}}));

  Table t;
  // Six headers, the last one blank, against seven cells in the first row. "lost" falls under the
  // blank header and "extra" lies past the last one, so neither reaches raw_csv. The second row
  // has only two cells.
  auto w = t.wings("role,id,role,Tier,role desc, \nF,a,B,1,d,lost,extra\nF,b\n");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].role, "B");  // the later of two "role" columns
  EXPECT_EQ(w[0].raw_csv, (TextMap{{"Tier", "1"}, {"id", "a"}, {"role", "B"}, {"role desc", "d"}}));
  EXPECT_EQ(w[0].tier, 0);  // "Tier" is not "tier"
  EXPECT_EQ(w[1].role_desc, "");
  // Cells the short record lacks add no entry, and the missing second "role" does not wipe the "F"
  // from the first.
  EXPECT_EQ(w[1].raw_csv, (TextMap{{"id", "b"}, {"role", "F"}}));
  EXPECT_EQ(w[1].csv_path, (t.hulls() / "wing_data.csv").native());
  EXPECT_EQ(w[1].source_display, "原版");
}

TEST(WingTable, NumbersAndWholeNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* cell;
    float number;
    // Expected in the integer columns: the fraction is cut towards zero (2.9 gives 2, -1.5 gives
    // -1), and values out of range stop at the int32 limits (1e10 gives 2147483647). Text that is
    // not a number as a whole, such as "12 s", gives 0.
    int32_t whole;
  } cases[] = {
      {" 12.5 ", 12.5f, 12},
      {"1e3", 1000, 1000},
      {".5", 0.5f, 0},
      {"1,000", 0, 0},
      {"12 s", 0, 0},
      {"", 0, 0},
      {"INF", inf, 2147483647},
      {"4", 4, 4},
      {"2.9", 2.9f, 2},
      {"-0.5", -0.5f, 0},
      {"abc", 0, 0},
      {"1e10", 1e10f, 2147483647},
      {"-inf", -inf, -2147483647 - 1},
      {"3e2", 300, 300},
      {"-1.5", -1.5f, -1},
      {"+7", 7, 7},
  };
  for (const auto& c : cases) {
    Table t;
    // The quotes keep "1,000" in one cell; without them its comma would start a new column.
    const std::string q = std::string("\"") + c.cell + "\"";
    // The same cell goes into one float column and two integer columns, so both conversions are
    // checked on identical input.
    auto w = t.wings("id,op cost,num,tier\na," + q + "," + q + "," + q + "\n");
    ASSERT_EQ(w.size(), 1u) << c.cell;
    EXPECT_EQ(w[0].op_cost, c.number) << c.cell;
    EXPECT_EQ(w[0].num, c.whole) << c.cell;
    EXPECT_EQ(w[0].tier, c.whole) << c.cell;
  }
  Table t;
  // NaN survives in the float columns but becomes 0 in an integer one. It needs isnan, as NaN
  // never equals itself.
  auto w = t.wings("id,op cost,num,refit,range\na,nan,nan,nan\n");
  EXPECT_TRUE(std::isnan(w[0].op_cost));
  EXPECT_TRUE(std::isnan(w[0].refit_time));
  EXPECT_EQ(w[0].num, 0);
  EXPECT_EQ(w[0].range, 0);  // a missing cell
}

TEST(WingTable, NamesFromIds) {
  // "_wing" is taken out wherever it stands, then underscores become spaces: beta_wing_mk2 becomes
  // beta_mk2, then "beta mk2". The match is case-sensitive, so "_Wing" stays.
  EXPECT_EQ(name_from_wing_id("alpha_wing"), "alpha");
  EXPECT_EQ(name_from_wing_id("beta_wing_mk2"), "beta mk2");
  EXPECT_EQ(name_from_wing_id("gamma_Wing"), "gamma Wing");
  // One pass: the "_wing" that the removal makes stays.
  EXPECT_EQ(name_from_wing_id("a_win_wingg"), "a wing");
}

TEST(WingTable, UnreadableTablesFailTheSource) {
  Table folder;
  // A folder with the table's name: the path exists but cannot be read as a file.
  fs::create_directories(folder.hulls() / "wing_data.csv");
  auto f = load_fighter_source(folder.folders, folder.hulls(), "v", "g", "vanilla", "原版", {}, "");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message,
            "读取 wing_data.csv 失败: " + (folder.hulls() / "wing_data.csv").native());
  EXPECT_TRUE(f.error().cause);

  Table bad;
  // Bytes that are not UTF-8 fail the whole source rather than just the row they are in.
  auto b = bad.load("id\n\xff\n");
  ASSERT_FALSE(b);
  EXPECT_THAT(b.error().message, ::testing::StartsWith("读取 wing_data.csv 失败: "));

  // A hulls folder without a table is not an error: such a source simply has no wings.
  ScratchDir none;
  auto absent =
      load_fighter_source(folder.folders, none.path(), "v", "g", "vanilla", "原版", {}, "");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());
}

TEST(HullNameMap, FirstColumnsLowerCasedAndTheLine) {
  // When a header repeats, the first matching column is used here, unlike the wing table, where
  // the later one wins. Between rows with the same id, the later name replaces the earlier.
  struct Case {
    const char* what;
    std::string text;
    HullNameMap map;
    // Whether the log line is due. It is written once a readable table has both an id and a name
    // column, even if no row adds an entry.
    bool line;
  } cases[] = {
      {"ID and  Name ", "ID, Name ,name\nalpha,甲型,x\n", {{"alpha", "甲型"}}, true},
      {"later row wins, empty cells add nothing",
       "name,id\nA,a\nB,a\n,b\nC,\n\"D\", d \n",
       {{"a", "B"}, {"d", "D"}},
       true},
      {"no name column", "id,designation\na,x\n", {}, false},
      {"no rows", "# c\nid,name\n", {}, true},
      {"only comments", "# c\n", {}, false},
      {"not UTF-8", "id,name\n\xff,x\n", {}, false},
      {"short record", "id,x,name\na\n", {}, true},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("ship_data.csv", c.text);
    hullscope::testing_support::start_log_capture();
    auto map = load_hull_name_map(dir.path());
    const std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_EQ(map, c.map) << c.what;
    // The count is that of map entries, not of rows: the case with five rows reports 2.
    const std::string line = "[fighter] ship_data.csv 映射: " + std::to_string(c.map.size()) +
                             " 条(" + (dir.path() / "ship_data.csv").native() + ")\n";
    EXPECT_EQ(out, c.line ? line : "") << c.what;
  }
  ScratchDir none;
  hullscope::testing_support::start_log_capture();
  EXPECT_TRUE(load_hull_name_map(none.path()).empty());
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  // Trimming and lower-casing go beyond ASCII: the ideographic space U+3000 is removed, and Ä
  // becomes ä.
  EXPECT_EQ(hullscope::common::trim_lower_headers({"\u3000ÄB "}), std::vector<std::string>{"äb"});
}
