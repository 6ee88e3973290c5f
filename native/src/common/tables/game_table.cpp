/*
 * Opens the hull and wing tables and looks up columns, cells and numbers in their records.
 * open_game_table reads the file whole, takes out the comment lines and hands the rest to a Ragged
 * CsvReader, so the CSV parsing does not see those lines. A column position travels as an
 * optional: what find_column returns can go straight into cell, found or not.
 */
#include "common/tables/game_table.hpp"

#include "common/files/fs.hpp"
#include "common/text/number.hpp"
#include "common/text/text.hpp"

namespace hullscope::common {

std::string drop_comment_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Turns false once a line is kept: testing out.empty() instead would lose a blank first line.
  // "a\r\n#x\nb\n" gives "a\nb".
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // Only a line that ended at a LF loses its CR: a last line keeps it.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    if (line.starts_with('#')) continue;
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
  }
  return out;
}

namespace {

Result<std::optional<std::string>> read_game_table_text(const std::filesystem::path& path) {
  // An absent file is a success holding an empty optional, which keeps it apart from a read error.
  if (!path_exists(path)) return std::optional<std::string>{};
  auto text = read_text_file(path, kGameTableCap);
  if (!text) return fail(text.error());
  return std::optional<std::string>(drop_comment_lines(*text));
}

}  // namespace

Result<std::optional<CsvReader>> open_game_table(const std::filesystem::path& path) {
  auto text = read_game_table_text(path);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<CsvReader>{};
  return std::optional<CsvReader>(CsvReader::from_text(std::move(**text), CsvMode::Ragged));
}

std::optional<size_t> find_column(const std::vector<std::string>& headers, std::string_view word,
                                  HeaderMatch match) {
  for (size_t i = 0; i < headers.size(); ++i)
    if (match == HeaderMatch::Exact ? headers[i] == word : ascii_iequals(headers[i], word))
      return i;
  return std::nullopt;
}

std::string_view cell(const std::vector<std::string>& record, std::optional<size_t> column) {
  // The result views into `record`, so it must not outlive that vector's strings.
  if (!column || *column >= record.size()) return {};
  return record[*column];
}

std::vector<std::string> trim_lower_headers(const std::vector<std::string>& header) {
  std::vector<std::string> out;
  out.reserve(header.size());
  for (const auto& h : header) out.push_back(icu_lower(trim_view(h)));
  return out;
}

std::optional<float> row_number(const CsvRow& row, std::string_view column) {
  auto it = row.find(std::string(column));
  if (it == row.end()) return std::nullopt;
  return parse_f32_number(trim_view(it->second));
}

}  // namespace hullscope::common
