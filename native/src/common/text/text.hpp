#pragma once
// Unicode text helpers. All texts are UTF-8.
#include <string>
#include <string_view>

namespace hullscope::common {

// Removes characters of the Unicode White_Space property (U+0009-000D, 0020, 0085, 00A0,
// 1680, 2000-200A, 2028, 2029, 202F, 205F, 3000), not the locale's idea of a blank, at both
// ends. Invalid UTF-8 bytes are never white space.
std::string trim(std::string_view s);
std::string_view trim_view(std::string_view s);
std::string_view trim_end_view(std::string_view s);

// Full Unicode case mapping of the whole text in the root locale (ß -> SS), always through
// ICU. Invalid UTF-8 is mapped as U+FFFD would be, byte sequences kept where possible.
std::string icu_upper(std::string_view s);
std::string icu_lower(std::string_view s);

// The same results, but ASCII text skips ICU: its full mapping is the plain one.
std::string quick_upper(std::string_view s);
std::string quick_lower(std::string_view s);

// A plain substring test.
inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// ASCII-only case folding, for the few lookups that are defined that way.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF; NUL is valid).
bool is_valid_utf8(std::string_view s);

// Replaces every invalid sequence with U+FFFD (the maximal-subpart rule).
std::string lossy_utf8(std::string_view s);

// Decodes one code point at `i` of valid or invalid UTF-8; advances `i`.
// Invalid bytes decode as U+FFFD one byte at a time.
char32_t decode_utf8(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t c);

}  // namespace hullscope::common
