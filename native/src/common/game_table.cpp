/*
 * Turns a table file into its text without comment lines, keeping an absent file (an empty
 * optional) apart from one that fails to read (an error).
 */
#include "common/game_table.hpp"

#include "common/fs.hpp"

namespace hullscope::common {

std::string drop_comment_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
    // The separator precedes every kept line but the first, so "a\n#b\nc\n" gives "a\nc"; testing
    // out.empty() instead would lose a leading blank line.
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
  }
  return out;
}

Result<std::optional<std::string>> read_game_table_text(const std::filesystem::path& path) {
  if (!path_exists(path)) return std::optional<std::string>{};
  auto text = read_game_text_file(path, kGameTableCap);
  if (!text) return fail(text.error());
  return std::optional<std::string>(drop_comment_lines(*text));
}

}  // namespace hullscope::common
