/*
 * Quotes a text by decoding one code point at a time: the short escapes are tried first, then
 * ICU's character properties decide whether the character must be shown by number, and what
 * remains is copied from the source bytes.
 */
#include "commands/debug_quote.hpp"

#include <unicode/uchar.h>

#include <charconv>

#include "common/text.hpp"

namespace hullscope::commands {
namespace {

bool needs_code_escape(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  // A combining mark such as U+0301 printed raw would attach to the character before it, even to
  // the opening quote.
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_GENERAL_OTHER_TYPES:  // Cn, unassigned
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t c = common::decode_utf8(s, i);
    switch (c) {
      case U'\\': out.append("\\\\"); continue;
      case U'"': out.append("\\\""); continue;
      case U'\t': out.append("\\t"); continue;
      case U'\r': out.append("\\r"); continue;
      case U'\n': out.append("\\n"); continue;
      case U'\0': out.append("\\0"); continue;
      default: break;
    }
    if (needs_code_escape(c)) {
      char hex[8];
      auto r = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c), 16);
      out.append("\\u{");
      out.append(hex, r.ptr);
      out.push_back('}');
    } else if (c == U'\uFFFD') {
      // Encoded afresh, since the source slice may be the broken bytes this character stands for.
      common::append_utf8(out, c);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out.push_back('"');
}

std::string debug_quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_debug_quoted(out, s);
  return out;
}

}  // namespace hullscope::commands
