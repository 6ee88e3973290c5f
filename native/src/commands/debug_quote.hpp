#pragma once
// Debug quoting of a text, as the folder commands log their argument record.
#include <string>
#include <string_view>

namespace hullscope::commands {

// The text in double quotes: `\` `"` TAB CR LF NUL as \\ \" \t \r \n \0; other
// non-printable characters (Cc Cf Cs Co Cn Zl Zp, and Zs other than U+0020) and
// Grapheme_Extend marks as \u{hex} (lower case, no leading zeros); everything else
// literal. Invalid UTF-8 bytes are written as U+FFFD.
std::string debug_quote(std::string_view s);
void append_debug_quoted(std::string& out, std::string_view s);

}  // namespace hullscope::commands
