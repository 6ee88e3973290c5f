/*
 * Decodes, trims, checks, repairs and case-maps UTF-8 text that may hold bad bytes. decode_utf8 is
 * the base: it moves the caller's index past one code point, or past a bad sequence that it
 * reports as U+FFFD, and the trimming, checking and repairing loops walk the text with it. Full
 * case mapping repairs its input before ICU sees it, while the quick_ forms go to ICU just for
 * texts with non-ASCII bytes.
 */
#include "common/text/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace hullscope::common {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+200B, the zero width space, lies just past this range and is not trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

// `i` must be below s.size(): U8_NEXT reads the first byte without checking the length.
char32_t decode_utf8(std::string_view s, size_t& i) {
  // One code point spans at most four bytes: decoding a window keeps ICU's 32-bit offsets
  // valid for texts of any size.
  std::string_view w = s.substr(i, 4);
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  int32_t idx = 0;
  UChar32 c;
  U8_NEXT(p, idx, static_cast<int32_t>(w.size()), c);
  i += static_cast<size_t>(idx);
  // ICU reports a bad sequence as a negative value, with the index already moved by at least one
  // byte, so callers' loops still end.
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC splits into 2, 02 and 2C (hex) and gives the bytes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {
// Length in bytes of the white space code point starting at `i`, or 0.
size_t white_space_at(std::string_view s, size_t i) {
  // Decodes with a copy of the index, as the caller decides whether to move.
  size_t j = i;
  return is_white_space(decode_utf8(s, j)) ? j - i : 0;
}
}  // namespace

std::string_view trim_end_view(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Walk back to the start of the last code point (at most 4 bytes).
    size_t start = end - 1;
    // Continuation bytes have the form 10xxxxxx.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    size_t len = white_space_at(s, start);
    // The white space must end exactly at `end`: for a space followed by a stray 0x80, the walk
    // back reaches the space, but its length 1 falls short of 2, so the bad byte is kept.
    if (len == 0 || start + len != end) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_view(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t len = white_space_at(s, begin);
    if (len == 0) break;
    begin += len;
  }
  // For an all-blank text `begin` equals the size and the result is empty. It views into `s`, so
  // it must not outlive that text.
  return trim_end_view(s.substr(begin));
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

namespace {
struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

template <class F>
std::string map_case(std::string_view in, F fn) {
  if (in.empty()) return {};
  std::string src = is_valid_utf8(in) ? std::string(in) : lossy_utf8(in);
  UErrorCode status = U_ZERO_ERROR;
  // Opened once per thread and reused by later calls; the closer frees it when the thread ends.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  std::string out(src.size() * 3 + 16, '\0');
  status = U_ZERO_ERROR;
  int32_t n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), src.data(),
                 static_cast<int32_t>(src.size()), &status);
  // On overflow ICU returns the full length needed, so the second call gets a buffer that fits.
  // The status must be cleared first, because ICU functions do nothing while it holds a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), '\0');
    status = U_ZERO_ERROR;
    n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), src.data(),
           static_cast<int32_t>(src.size()), &status);
  }
  // The fallback is the repaired text, unmapped, so it can still differ from `in`.
  if (U_FAILURE(status)) return src;
  out.resize(static_cast<size_t>(n));
  return out;
}
}  // namespace

std::string icu_upper(std::string_view s) { return map_case(s, ucasemap_utf8ToUpper); }
std::string icu_lower(std::string_view s) { return map_case(s, ucasemap_utf8ToLower); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters are 0x80 or above and fall outside A to Z, so they pass
  // unchanged.
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    // Kept because decoding moves `i`, and the check below needs the original bytes.
    size_t start = i;
    char32_t c = decode_utf8(s, i);
    // U+FFFD itself is valid; a replacement for bad bytes is not.
    if (c == U'\uFFFD' && s.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  // A starting size, not a bound: "a", the bad byte 0xFF and "b" grow from three bytes to five.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    append_utf8(out, decode_utf8(s, i));
  }
  return out;
}

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string quick_upper(std::string_view s) {
  // One non-ASCII byte sends the whole text to ICU, since full mapping can change lengths: "ß"
  // becomes "SS", which the in-place loop below cannot do.
  if (!is_ascii(s)) return icu_upper(s);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string quick_lower(std::string_view s) { return is_ascii(s) ? ascii_lower(s) : icu_lower(s); }

}  // namespace hullscope::common
