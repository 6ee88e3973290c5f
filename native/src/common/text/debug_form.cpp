#include "common/text/debug_form.hpp"

#include <unicode/uchar.h>

#include "common/text/text.hpp"

namespace hullscope::common {
namespace {

bool needs_unicode_escape(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

}  // namespace

std::string debug_quote(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Moves `i` past the bytes it read, so the `continue`s below need no increment of their own.
    char32_t c = decode_utf8(s, i);
    switch (c) {
      case U'\\':
        out.append("\\\\");
        continue;
      case U'"':
        out.append("\\\"");
        continue;
      case U'\t':
        out.append("\\t");
        continue;
      case U'\r':
        out.append("\\r");
        continue;
      case U'\n':
        out.append("\\n");
        continue;
      case U'\0':
        out.append("\\0");
        continue;
      default:
        break;
    }
    if (needs_unicode_escape(c)) {
      out.append("\\u{");
      char buf[8];
      // Digits are produced lowest first and then popped in reverse: U+200B fills buf with b, 0,
      // 0, 2 and prints 200b. The highest code point, 10FFFF, needs six of the eight places.
      int n = 0;
      auto v = static_cast<uint32_t>(c);
      do {
        buf[n++] = hex[v & 0xF];
        v >>= 4;
      } while (v != 0);
      while (n > 0) out.push_back(buf[--n]);
      out.push_back('}');
    } else {
      append_utf8(out, c);  // re-encoded, so invalid bytes come out as U+FFFD
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace hullscope::common
