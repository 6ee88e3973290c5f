/*
 * Checks the CSV text that CsvTextWriter builds and reads it back through CsvReader. csv_of()
 * feeds the rows in the order the writer needs: the cells of a row, then end_record(). Whole texts
 * are compared, so the byte-order mark, the quotes and the CRLF endings all count.
 */
#include "common/tables/csv_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tables/csv.hpp"

using namespace hullscope::common;

namespace {

using Fields = std::vector<std::string>;

std::string csv_of(const std::vector<Fields>& rows) {
  CsvTextWriter csv;
  for (const auto& row : rows) {
    for (const auto& cell : row) csv.cell(cell);
    csv.end_record();
  }
  return csv.text();
}

const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

TEST(CsvTextWriter, QuotesOnlyWhatNeedsIt) {
  // Only a comma, a quote, a CR or an LF brings quotes; spaces at the ends do not.
  const struct {
    std::string cell, written;
  } cases[] = {
      {"plain", "plain"},           {"", ""},
      {" 前后空格 ", " 前后空格 "}, {"原版", "原版"},
      {"a,b", "\"a,b\""},           {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},           {"line\nbreak", "\"line\nbreak\""},
      {"cr\ronly", "\"cr\ronly\""}, {"crlf\r\n", "\"crlf\r\n\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_of({{c.cell}}), kBom + c.written + "\r\n") << c.cell;
}

TEST(CsvTextWriter, MarkOnceThenRecordsEndingInCrlf) {
  EXPECT_EQ(csv_of({}), kBom);
  // An empty last cell still leaves its comma, and a record without cells is a bare CRLF.
  EXPECT_EQ(csv_of({{"名称", "来源"}, {"A", ""}, {}, {"B,1", "x"}}),
            kBom + "名称,来源\r\nA,\r\n\r\n\"B,1\",x\r\n");
}

// What the file holds reads back as the same cells, quotes, commas and line breaks included.
TEST(CsvTextWriter, ReadsBackThroughTheTableReader) {
  // Each row has two cells, as Strict asks. An empty row has no place here, since the reader skips
  // blank lines.
  const std::vector<Fields> rows = {{"名称", "简评"},
                                    {"Alpha, \"Mk II\"", "多行\r\n简评"},
                                    {"", "trailing \"quote\""},
                                    {"lf\nonly", ","}};
  CsvReader reader = CsvReader::from_text(csv_of(rows), CsvMode::Strict);
  auto header = reader.header();
  ASSERT_TRUE(header);
  EXPECT_EQ(*header, rows[0]);
  for (size_t i = 1; i < rows.size(); ++i) {
    auto next = reader.next();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->status, CsvStatus::Record) << i;
    EXPECT_EQ(next->fields, rows[i]);
  }
  auto end = reader.next();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, CsvStatus::End);
}
