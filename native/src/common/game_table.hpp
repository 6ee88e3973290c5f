#pragma once
// The game's hull and wing tables as the CSV reader gets them: the whole file as UTF-8
// text with the comment lines taken out first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace hullscope::common {

// Drops every physical line whose first byte is "#" (nothing trimmed first, so a
// byte-order mark or a blank before it keeps the line). Lines end at LF, one CR before it
// is removed; the kept lines are joined with LF and no final line end.
std::string drop_comment_lines(std::string_view text);

// The table's text with its comment lines dropped; none when the file's metadata cannot be
// read (absent). An error (the OS text, or the UTF-8 fault) when it exists but cannot be
// read as UTF-8; callers wrap it in their own message.
Result<std::optional<std::string>> read_game_table_text(const std::filesystem::path& path);

}  // namespace hullscope::common
