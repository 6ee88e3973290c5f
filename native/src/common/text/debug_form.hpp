#pragma once
// The debug form of texts in log lines (argument records, calibration keys).
#include <string>
#include <string_view>

namespace hullscope::common {

// `s` in double quotes with \\ \" \t \r \n \0 escaped, every other non-printable
// character (general categories Cc Cf Cs Co Cn Zl Zp, and Zs other than U+0020) and every
// Grapheme_Extend character as \u{hex} (lower case, no leading zeros); everything else,
// Chinese text and the apostrophe included, unchanged. Bytes that are not UTF-8 show
// as U+FFFD.
std::string debug_quote(std::string_view s);

}  // namespace hullscope::common
