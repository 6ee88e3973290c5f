#pragma once
// Reading the game's tables (weapon, damage-type, hull and wing tables) with the CSV reader:
// the walk over their records, their columns, cells and numbers. The hull and wing tables
// are read whole as UTF-8 text with their comment lines taken out first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/tables/csv.hpp"

namespace hullscope::common {

// Drops every physical line whose first byte is "#" (nothing trimmed first, so a
// byte-order mark or a blank before it keeps the line). Lines end at LF, one CR before it
// is removed; the kept lines are joined with LF and no final line end.
std::string drop_comment_lines(std::string_view text);

// A hull or wing table, its comment lines dropped, as a reader of records of any length;
// none when the file's metadata cannot be read (absent). An error (the OS text, or the UTF-8
// fault) when it exists but cannot be read as UTF-8; callers wrap it in their own message.
Result<std::optional<CsvReader>> open_game_table(const std::filesystem::path& path);

// Calls `on_header` with the header row, then `on_row` with the cells of every well-formed
// record; faulty ones are passed over. A failure to read the table itself, at the header or
// further on, ends the walk with its error.
template <class OnHeader, class OnRow>
Result<void> for_each_record(CsvReader& reader, OnHeader&& on_header, OnRow&& on_row) {
  auto header = reader.header();
  if (!header) return fail(header.error());
  on_header(*header);
  for (;;) {
    auto next = reader.next();
    if (!next) return fail(next.error());
    if (next->status == CsvStatus::End) return {};
    if (next->status == CsvStatus::Record) on_row(next->fields);
  }
}

// How a wanted column is matched against the headers.
enum class HeaderMatch {
  Exact,
  AsciiCaseInsensitive,  // the weapon tables' rule
};

// The first header cell that matches `word`, the cell as given (untrimmed).
std::optional<size_t> find_column(const std::vector<std::string>& headers, std::string_view word,
                                  HeaderMatch match = HeaderMatch::Exact);

// The record's cell in the column, untrimmed; empty when there is no such column or the
// record ends before it.
std::string_view cell(const std::vector<std::string>& record, std::optional<size_t> column);

// Each header cell trimmed, then lower-cased with the full Unicode mapping: the keys of a
// table whose columns match in any letter case.
std::vector<std::string> trim_lower_headers(const std::vector<std::string>& header);

// The number rule of the hull and wing tables: the trimmed cell as a 32-bit float; none when
// the column is absent or the cell is no number.
std::optional<float> row_number(const CsvRow& row, std::string_view column);

}  // namespace hullscope::common
