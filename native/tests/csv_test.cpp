/*
 * Checks the CSV reader from raw bytes to named cells. read_all() drives a CsvReader to its end
 * and turns each record into an Outcome, so a whole table can be compared with the expected fields
 * at once. The same reader is fed from text and from files, and both must give equal results. The
 * row tests then cover the next step, where trim_headers() and build_csv_row() join a header with
 * a record into a CsvRow and row_get() looks a column up. The last test reads the sample game's
 * tables.
 */
#include "common/tables/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.hpp"

using namespace hullscope::common;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string>;

// One outcome of next(): a record's fields, or std::nullopt for a faulty record.
using Outcome = std::optional<Fields>;

// Holds what was read before an error too: records stays filled when a later next() fails.
struct Read {
  Fields header;
  std::vector<Outcome> records;
  std::string error;  // set when the header or a record failed to read
};

Read read_all(CsvReader reader) {
  Read out;
  auto header = reader.header();
  if (!header) {
    out.error = header.error().message;
    return out;
  }
  out.header = *header;
  for (;;) {
    auto next = reader.next();
    // An error ends the reading, unlike a Faulty record, which takes its place in the list and
    // lets the loop go on.
    if (!next) {
      out.error = next.error().message;
      return out;
    }
    if (next->status == CsvStatus::End) return out;
    if (next->status == CsvStatus::Faulty)
      out.records.push_back(std::nullopt);
    else
      out.records.push_back(next->fields);
  }
}

const Outcome kFaulty = std::nullopt;

struct ReaderCase {
  const char* name;
  CsvMode mode;
  std::string text;
  Fields header;
  std::vector<Outcome> records;
};

}  // namespace

TEST(CsvReader, RecordsFromText) {
  // Strict marks a record Faulty when its field count differs from the header's.
  const auto S = CsvMode::Strict;
  // Ragged hands out a record of any length as it stands.
  const auto R = CsvMode::Ragged;
  // Under three headers, a last line of "1," gives two fields, the second one empty, so Strict
  // calls the record Faulty. A blank line yields no record, but a line holding only two quotes
  // yields one empty field. The NUL case passes its length, since a plain literal would end at the
  // NUL.
  const ReaderCase cases[] = {
      {"CRLF endings",
       S,
       "name,id\r\nA,1\r\nB,2\r\n",
       {"name", "id"},
       {Fields{"A", "1"}, Fields{"B", "2"}}},
      {"field count must match the header",
       S,
       "a,b\n1,2\n3\n4,5,6\n7,8\n",
       {"a", "b"},
       {Fields{"1", "2"}, kFaulty, kFaulty, Fields{"7", "8"}}},
      {"records of any length",
       R,
       "a,b,c\n1\n1,2,3,4\n5,6\n",
       {"a", "b", "c"},
       {Fields{"1"}, Fields{"1", "2", "3", "4"}, Fields{"5", "6"}}},
      {"quoted cells span lines and double their quotes",
       S,
       "a,b\n\"x\r\ny\",\"say \"\"hi\"\"\"\n",
       {"a", "b"},
       {Fields{"x\r\ny", "say \"hi\""}}},
      {"quoted separators", R, "a\n\"1,2\",\"\"\n", {"a"}, {Fields{"1,2", ""}}},
      {"a quote inside an unquoted cell is literal; text after a closing quote joins",
       S,
       "a,b\nx\"y,\"q\"rest\"\n",
       {"a", "b"},
       {Fields{"x\"y", "qrest\""}}},
      {"an unclosed quote runs to the end",
       S,
       "a,b\n1,\"open\n2,3\n",
       {"a", "b"},
       {Fields{"1", "open\n2,3\n"}}},
      {"blank lines are no records", S, "\n\r\na,b\n\n\r\n1,2\n\n", {"a", "b"}, {Fields{"1", "2"}}},
      {"a quoted empty cell is a record", R, "a\n\"\"\n", {"a"}, {Fields{""}}},
      {"empty cells and no final line feed",
       S,
       "a,b,c\n,,\n1,",
       {"a", "b", "c"},
       {Fields{"", "", ""}, kFaulty}},
      {"a CR outside quotes ends the record",
       R,
       "a,b\r1,2\r3\n",
       {"a", "b"},
       {Fields{"1", "2"}, Fields{"3"}}},
      {"a CR ends a weapon-table record too",
       S,
       "a,b\r1,2\r3,4",
       {"a", "b"},
       {Fields{"1", "2"}, Fields{"3", "4"}}},
      {"byte-order mark skipped (weapon table)",
       S,
       "\xEF\xBB\xBFid,name\n1,x\n",
       {"id", "name"},
       {Fields{"1", "x"}}},
      {"byte-order mark skipped (ship table)", R, "\xEF\xBB\xBF#id\n1\n", {"#id"}, {Fields{"1"}}},
      {"a later byte-order mark is text",
       R,
       "a\n\xEF\xBB\xBFx\n",
       {"a"},
       {Fields{"\xEF\xBB\xBFx"}}},
      {"nothing trimmed, no comment character",
       R,
       " a , b \n# 1 , 2 \n",
       {" a ", " b "},
       {Fields{"# 1 ", " 2 "}}},
      {"invalid UTF-8 makes a record faulty", R, "a\n\xff\nok\n", {"a"}, {kFaulty, Fields{"ok"}}},
      {"NUL is valid UTF-8",
       S,
       std::string("a\nx\0y\n", 6),
       {"a"},
       {Fields{std::string("x\0y", 3)}}},
      {"empty table", S, "", {}, {}},
      {"only a byte-order mark and blank lines", R, "\xEF\xBB\xBF\r\n\n", {}, {}},
  };
  for (const auto& c : cases) {
    Read got = read_all(CsvReader::from_text(c.text, c.mode));
    EXPECT_EQ(got.error, "") << c.name;
    EXPECT_EQ(got.header, c.header) << c.name;
    EXPECT_EQ(got.records, c.records) << c.name;
  }
}

TEST(CsvReader, HeaderThatIsNotUtf8FailsEveryCall) {
  // 0xC3 opens a two-byte character, but 0x28 cannot continue it. In a record this only makes that
  // record Faulty; in the header it makes header() and next() both fail.
  auto reader = CsvReader::from_text("id,\xC3\x28\n1,2\n", CsvMode::Strict);
  auto header = reader.header();
  ASSERT_FALSE(header.has_value());
  EXPECT_FALSE(header.error().message.empty());
  EXPECT_FALSE(reader.next().has_value());
}

TEST(CsvReader, NextReadsTheHeaderFirstWhenNotAskedFor) {
  auto reader = CsvReader::from_text("a,b\n1,2\n", CsvMode::Strict);
  auto next = reader.next();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->status, CsvStatus::Record);
  EXPECT_EQ(next->fields, (Fields{"1", "2"}));
  // The header was kept when next() read past it, so it can still be asked for afterwards.
  EXPECT_EQ(*reader.header(), (Fields{"a", "b"}));
}

TEST(CsvReader, FileErrorsCarryTheSystemText) {
  ScratchDir dir;
  auto missing = CsvReader::open(dir.path() / "missing.csv", CsvMode::Strict);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory");

  // A folder fails, not an empty table.
  auto folder = CsvReader::open(dir.path(), CsvMode::Strict);
  // Linux lets a folder be opened for reading, so a successful system call is not enough and the
  // folder has to be detected.
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message, "Is a directory");
}

// The file is read in chunks: whatever a chunk boundary splits (a CRLF, a doubled quote,
// a multi-byte character, a quoted line break), the records equal those of the whole text.
TEST(CsvReader, FileReadsLikeTheWholeText) {
  ScratchDir dir;
  // These are 17 bytes, and shift n puts the mark just before byte n. Shift 3 falls between the
  // doubled quotes, 6 between the quoted CR and LF, and 11 inside the two-byte é.
  const std::string tricky = "\"a\"\"b\r\nc\",\u00e9\u4e2d\r\n";
  for (size_t shift = 0; shift < 12; ++shift) {
    for (auto mode : {CsvMode::Strict, CsvMode::Ragged}) {
      std::string text = "\xEF\xBB\xBFname,value\r\n";
      // Filler rows, then one long cell, so that `tricky` starts `shift` bytes before the
      // 64 KiB mark; then more rows spanning a second boundary.
      while (text.size() < 60000) text += "row,\"quoted, cell\"\r\n";
      size_t target = 65536 - shift;
      // The row is 4 bytes of name and comma, the run of x and 2 bytes of CRLF, hence the 6; it
      // ends exactly at target. The filler stops below 60020 bytes, so the unsigned subtraction
      // stays far above zero and cannot wrap.
      text += "pad," + std::string(target - text.size() - 6, 'x') + "\r\n";
      text += tricky;
      // The one-field bad lines are Faulty under Strict and plain records under Ragged, so the two
      // modes yield different lists. The end at 140000 bytes lies past the second mark, 131072.
      for (int i = 0; text.size() < 140000; ++i)
        text += "r" + std::to_string(i) + ",\"multi\nline\"\n" + (i % 7 == 0 ? "bad\n" : "");
      auto path = dir.write("t.csv", text);
      auto reader = CsvReader::open(path, mode);
      ASSERT_TRUE(reader.has_value());
      Read from_file = read_all(std::move(*reader));
      Read from_text = read_all(CsvReader::from_text(text, mode));
      ASSERT_EQ(from_file.error, "");
      EXPECT_EQ(from_file.header, from_text.header);
      ASSERT_EQ(from_file.records, from_text.records) << "shift " << shift;
    }
  }
}

TEST(CsvRow, RowRule) {
  // Headers are trimmed before duplicates are found: "name" and " name" are one column, and the
  // cell in the third place, b, wins. A column past the record's end is missing from the row,
  // while a blank cell within the record is stored as empty.
  const struct {
    const char* name;
    Fields header;
    Fields record;
    CsvRow expected;
  } cases[] = {
      {"headers and cells are trimmed",
       {" id ", "name\u3000"},
       {" 1 ", "\tA b "},
       {{"id", "1"}, {"name", "A b"}}},
      {"the right-most duplicate header wins",
       {"name", "x", " name"},
       {"a", "1", "b"},
       {{"name", "b"}, {"x", "1"}}},
      {"an empty header drops its column",
       {"a", "", "b", ""},
       {"1", "2", "3", "4"},
       {{"a", "1"}, {"b", "3"}}},
      {"cells beyond the headers are dropped", {"a"}, {"1", "2", "3"}, {{"a", "1"}}},
      {"columns past the record's end are absent", {"a", "b", "c"}, {"1"}, {{"a", "1"}}},
      {"an empty or blank cell inside the record is stored as empty",
       {"a", "b", "c"},
       {"", "  ", "3"},
       {{"a", ""}, {"b", ""}, {"c", "3"}}},
      {"U+FEFF is no white space", {"\uFEFFid"}, {"1"}, {{"\uFEFFid", "1"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_csv_row(trim_headers(c.header), c.record), c.expected) << c.name;

  // Blank headers stay in the list as empty strings, so that each header keeps the index of its
  // cell.
  EXPECT_EQ(trim_headers({" a ", "", "  ", "b"}), (Fields{"a", "", "", "b"}));
}

TEST(CsvRow, RowGetIsExactAndTrims) {
  // The column name must match byte for byte, without trimming, while the cell's outer white space
  // is cut. An empty cell and an absent column both give an empty string.
  const CsvRow row{{"id", "  x1 "}, {"Name", "Gun"}, {"empty", ""}};
  const struct {
    const char* column;
    const char* expected;
  } cases[] = {
      {"id", "x1"}, {"Name", "Gun"}, {"name", ""},    {"ID", ""},
      {" id", ""},  {"empty", ""},   {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(row_get(row, c.column), c.expected) << c.column;
}

// The sample game's weapon tables are read strictly: a row with a wrong field count would
// silently vanish from every test and benchmark that uses them.
TEST(CsvReader, SampleGameWeaponTablesHaveNoFaultyRecords) {
  const fs::path root = HULLSCOPE_SAMPLE_GAME;
  const struct {
    const char* table;
    size_t records;
  } cases[] = {
      {"voidfarer-core/data/weapons/weapon_data.csv", 10},
      {"voidfarer-core/data/weapons/weapons.csv", 8},
      {"mods/arclight-armory/data/weapons/weapon_data.csv", 3},
      {"mods/quiet-hulls/data/weapons/weapons.csv", 1},
  };
  for (const auto& c : cases) {
    auto reader = CsvReader::open(root / c.table, CsvMode::Strict);
    ASSERT_TRUE(reader.has_value()) << c.table;
    Read got = read_all(std::move(*reader));
    EXPECT_EQ(got.error, "") << c.table;
    // Faulty records are counted too, as read_all() keeps their place; the loop below then refuses
    // them.
    EXPECT_EQ(got.records.size(), c.records) << c.table;
    for (const auto& r : got.records) EXPECT_TRUE(r.has_value()) << c.table;
  }
}
