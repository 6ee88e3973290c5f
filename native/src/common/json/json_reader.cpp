/*
 * Reads JSON text in one forward pass, handing typed values straight to the caller instead of
 * building a tree. Each typed read peeks at the kind of the next value, then either consumes that
 * value or fails with a line and column. The methods share the position, the nesting depth and a
 * stack of flags with one entry per open container: the begin calls push, and next_key or
 * next_element pops when it meets the closing bracket. Between two such calls the caller must read
 * or skip exactly one value, and finish has to follow the top-level value. The record reader at
 * the end drives this protocol from a table of fields, for this reader and for JsonValueReader
 * alike.
 */
#include "common/json/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "common/json/json_value_reader.hpp"
#include "common/text/debug_form.hpp"
#include "common/text/text.hpp"

namespace hullscope::common {
namespace {

// The limit also bounds the call stack, because skip_value recurses once per nesting level.
constexpr int kMaxDepth = 128;  // 128 nested containers are refused, 127 are fine

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent x of a validated JSON number token, the value being 0.d x 10^x;
// a very small number for zero. Used to tell overflow from underflow.
long approx_exp10(std::string_view tok) {
  // The sign plays no part in the magnitude. "12.5" gives 2 (0.125 x 10^2) and "0.05" gives -1
  // (0.5 x 10^-1).
  size_t i = (tok[0] == '-') ? 1 : 0;
  long int_digits = 0, x = 0;
  bool seen = false;
  for (; i < tok.size() && is_digit(tok[i]); ++i, ++int_digits) {
    if (!seen && tok[i] != '0') {
      seen = true;
      x = -int_digits;  // completed below once the digit count is known
    }
  }
  // With the first nonzero digit at offset k of n integer digits, x becomes n - k, the number of
  // integer digits that count.
  if (seen) x += int_digits;
  if (i < tok.size() && tok[i] == '.') {
    long j = 0;
    for (++i; i < tok.size() && is_digit(tok[i]); ++i, ++j) {
      if (!seen && tok[i] != '0') {
        seen = true;
        // Each zero between the point and the first nonzero digit lowers the exponent by one.
        x = -j;
      }
    }
  }
  // Returning before the exponent is read keeps a zero such as "0e999" from looking like an
  // overflow.
  if (!seen) return std::numeric_limits<long>::min();
  if (i < tok.size() && (tok[i] == 'e' || tok[i] == 'E')) {
    ++i;
    bool neg = false;
    // There is no bounds check after the "e": a validated token has at least one digit there.
    if (tok[i] == '+' || tok[i] == '-') neg = tok[i++] == '-';
    long e = 0;
    // Once e reaches 100000000 further digits are ignored, so e stays below 10^9 and cannot
    // overflow even a 32-bit long. Such an exponent is already far outside the range of a double.
    for (; i < tok.size(); ++i)
      if (e < 100000000) e = e * 10 + (tok[i] - '0');
    x += neg ? -e : e;
  }
  return x;
}

// "-0" has no integer form: like a fraction or an exponent it makes a float.
bool is_integer_token(std::string_view tok) {
  return tok.find_first_of(".eE") == std::string_view::npos && tok != "-0";
}

// "struct Weapon with 11 elements" / "struct WeaponsPayload with 1 element".
std::string json_array_text(std::string_view record, size_t n) {
  // The count is that of the array form, which can be smaller than the number of fields in the
  // record.
  std::string s(record);
  s += " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
  return s;
}

}  // namespace

Error JsonReader::error_at(size_t pos, std::string_view message) const {
  size_t line = 1, col = 0;
  size_t end = std::min(pos, text_.size());
  for (size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      col = 0;
    } else {
      ++col;
    }
  }
  return Error{
      std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(col),
      nullptr};
}

Error JsonReader::error(std::string_view message) const { return error_at(pos_, message); }

void JsonReader::skip_ws() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      ++pos_;
    else
      break;
  }
}

// Consumes white space but never the value, so calling it again before a read is harmless. The
// kind rests on the first character, or on the literal's letters; strings, numbers and containers
// are checked further only when they are read.
Result<JsonKind> JsonReader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
  // A literal is checked whole here, so that "nonsense" is a syntax error and never
  // reported as a null (or a boolean) of the wrong type.
  switch (text_[pos_]) {
    case 'n':
      // What follows the literal is not looked at. "nullx" passes as a null, and the leftover "x"
      // then fails where a comma, a closing bracket or the end of the text is required.
      if (text_.substr(pos_, 4) == "null") return JsonKind::Null;
      return fail(error_at(pos_ + 1, "expected ident"));
    case 't':
      if (text_.substr(pos_, 4) == "true") return JsonKind::Bool;
      return fail(error_at(pos_ + 1, "expected ident"));
    case 'f':
      if (text_.substr(pos_, 5) == "false") return JsonKind::Bool;
      return fail(error_at(pos_ + 1, "expected ident"));
    case '"':
      return JsonKind::String;
    case '[':
      return JsonKind::Array;
    case '{':
      return JsonKind::Object;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return JsonKind::Number;
      return fail(error_at(pos_ + 1, "expected value"));
  }
}

// The value is used for booleans, strings and numbers only. A number is named by its spelling, so
// "-0" and "1e2" are both described as floating point.
std::string describe_json(JsonKind kind, std::string_view value) {
  switch (kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return "boolean `" + std::string(value) + "`";
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
    case JsonKind::String:
      return "string " + debug_quote(value);
    case JsonKind::Number:
      return (is_integer_token(value) ? "integer `" : "floating point `") + std::string(value) +
             "`";
  }
  return "value";
}

// Scans the next value to quote it in a message, then goes back to its first character, so the
// value can still be read.
std::string JsonReader::describe_next() {
  auto k = peek();
  if (!k) return "end of input";
  // Saved after peek, so the restored position is past any white space.
  size_t save = pos_;
  std::string d;
  switch (*k) {
    case JsonKind::Bool:
      d = describe_json(*k, text_.substr(pos_, 4) == "true" ? "true" : "false");
      break;
    case JsonKind::String: {
      auto s = parse_string_token();
      d = s ? describe_json(*k, *s) : "string";
      break;
    }
    case JsonKind::Number: {
      auto t = scan_number_token();
      d = t ? describe_json(*k, *t) : "number";
      break;
    }
    default:
      d = describe_json(*k, {});
      break;
  }
  pos_ = save;
  return d;
}

// Builds the error for a value of the wrong kind, for example "invalid type: string "a", expected
// i64". When the value can be described, the position is put back to where it was on entry.
Error JsonReader::type_error(std::string_view expected) {
  size_t save = pos_;
  // A malformed string or number is a syntax error, not a value of the wrong type.
  if (auto k = peek(); !k) {
    return k.error();
  } else if (*k == JsonKind::String || *k == JsonKind::Number) {
    Result<void> syntax;
    if (*k == JsonKind::String) {
      if (auto t = parse_string_token(); !t) syntax = fail(t.error());
    } else if (auto t = scan_number_token(); !t) {
      syntax = fail(t.error());
    }
    // The trial scan moved the position, and describe_next has to start from the value again.
    pos_ = save;
    if (!syntax) return syntax.error();
  }
  std::string found = describe_next();
  // Moves to the value itself, so that the reported column is not that of the white space before
  // it.
  skip_ws();
  Error e = error_at(pos_ + 1, "invalid type: " + found + ", expected " + std::string(expected));
  pos_ = save;
  return e;
}

// Returns the decoded text and leaves the position after the closing quote. The position must be
// on the opening quote, which is stepped over unchecked; callers establish this with peek.
Result<std::string> JsonReader::parse_string_token() {
  // At the opening quote.
  ++pos_;
  std::string out;
  for (;;) {
    // Plain bytes are copied as a whole run; the loop stops only at a quote, a backslash or a
    // control character.
    size_t start = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    out.append(text_.substr(start, pos_ - start));
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      break;
    }
    if (static_cast<unsigned char>(c) < 0x20)
      return fail(
          error_at(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string"));
    // Escape.
    ++pos_;
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
    char e = text_[pos_++];
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // Reads four hex digits into v, shifting in four bits for each. The position moves only on
        // success, so an error points at the start of the digits.
        auto hex4 = [&](uint32_t& v) -> bool {
          if (pos_ + 4 > text_.size()) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            char h = text_[pos_ + i];
            v <<= 4;
            if (h >= '0' && h <= '9')
              v |= h - '0';
            else if (h >= 'a' && h <= 'f')
              v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
              v |= h - 'A' + 10;
            else
              return false;
          }
          pos_ += 4;
          return true;
        };
        uint32_t cp;
        if (!hex4(cp)) return fail(error("invalid escape"));
        // A low surrogate is accepted only as the second half of a pair, which the next branch
        // consumes whole.
        if (cp >= 0xDC00 && cp <= 0xDFFF)
          return fail(error("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t lo;
          if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
            return fail(error("unexpected end of hex escape"));
          pos_ += 2;
          if (!hex4(lo)) return fail(error("invalid escape"));
          if (lo < 0xDC00 || lo > 0xDFFF)
            return fail(error("lone leading surrogate in hex escape"));
          // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:
        return fail(error("invalid escape"));
    }
  }
  // Raw bytes were copied without a look at their encoding, so the whole result is checked once
  // here.
  if (!is_valid_utf8(out)) return fail(error("invalid unicode code point"));
  return out;
}

// Finds the extent of a number by the JSON grammar without converting it. The result is a view
// into the input, and the position moves only on success.
Result<std::string_view> JsonReader::scan_number_token() {
  size_t start = pos_;
  size_t i = pos_;
  auto bad = [&](size_t at) { return fail(error_at(at + 1, "invalid number")); };
  if (i < text_.size() && text_[i] == '-') ++i;
  if (i >= text_.size() || !is_digit(text_[i])) return bad(i);
  // A leading zero stands alone: "012" yields the token "0", and the remaining "12" fails at the
  // next check for a separator or the end.
  if (text_[i] == '0') {
    ++i;
  } else {
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    if (i >= text_.size() || !is_digit(text_[i])) return bad(i);
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (i >= text_.size() || !is_digit(text_[i])) return bad(i);
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  pos_ = i;
  return text_.substr(start, i - start);
}

Result<std::string> JsonReader::read_string() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::String) return fail(type_error("a string"));
  return parse_string_token();
}

// A null gives an empty optional, which differs from an empty string. An absent member never gets
// here; read_json_record handles that case through its defaults.
Result<std::optional<std::string>> JsonReader::read_optional_string() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k == JsonKind::Null) {
    if (auto n = read_null(); !n) return fail(n.error());
    return std::optional<std::string>{};
  }
  if (*k != JsonKind::String) return fail(type_error("a string"));
  auto s = parse_string_token();
  if (!s) return fail(s.error());
  return std::optional<std::string>(std::move(*s));
}

// Numbers beyond the float range are not errors as long as they fit a double: "1e39" becomes
// infinity and "-1e-50" becomes -0.0, while "1e400" fails.
Result<float> JsonReader::read_f32() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Number) return fail(type_error("f32"));
  size_t start = pos_;
  auto tok = scan_number_token();
  if (!tok) return fail(tok.error());
  bool neg = (*tok)[0] == '-';
  double d = 0;
  // This conversion only tests the range of a double. from_chars reports overflow and underflow
  // with the same code, so the decimal exponent decides: positive means too large, otherwise the
  // number is too small and is accepted.
  auto rd = std::from_chars(tok->data(), tok->data() + tok->size(), d);
  if (rd.ec == std::errc::result_out_of_range && approx_exp10(*tok) > 0)
    return fail(error_at(start + 1, "number out of range"));
  float v = 0;
  // Converted from the text again rather than narrowed from d, which avoids rounding twice.
  auto r = std::from_chars(tok->data(), tok->data() + tok->size(), v);
  // from_chars leaves v untouched when out of range, so the infinity or signed zero has to be set
  // by hand.
  if (r.ec == std::errc::result_out_of_range) {
    bool big = approx_exp10(*tok) > 0;
    if (big)
      v = neg ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    else
      v = neg ? -0.0f : 0.0f;
  }
  return v;
}

// A null becomes NaN. Callers must test for it with isnan, since NaN compares unequal even to
// itself.
Result<float> JsonReader::read_f32_or_null() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Null) return read_f32();
  if (auto n = read_null(); !n) return fail(n.error());
  return std::numeric_limits<float>::quiet_NaN();
}

// Accepts only tokens spelled as integers: "1.0", "1e3" and "-0" are type errors even though their
// values are whole.
Result<int64_t> JsonReader::read_i64() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Number) return fail(type_error("i64"));
  size_t start = pos_;
  auto tok = scan_number_token();
  if (!tok) return fail(tok.error());
  if (!is_integer_token(*tok)) {
    // Back to the start of the number, because type_error scans it again to quote it.
    pos_ = start;
    return fail(type_error("i64"));
  }
  int64_t v = 0;
  auto r = std::from_chars(tok->data(), tok->data() + tok->size(), v);
  // The token is known to be an optional minus and digits, so the only possible failure is a value
  // outside 64 bits.
  if (r.ec != std::errc{})
    return fail(
        error_at(start + 1, "invalid value: integer `" + std::string(*tok) + "`, expected i64"));
  return v;
}

// Works as read_i64 does but with the narrower range: 3000000000 is refused here and accepted
// there.
Result<int32_t> JsonReader::read_i32() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Number) return fail(type_error("i32"));
  size_t start = pos_;
  auto tok = scan_number_token();
  if (!tok) return fail(tok.error());
  if (!is_integer_token(*tok)) {
    pos_ = start;
    return fail(type_error("i32"));
  }
  int32_t v = 0;
  auto r = std::from_chars(tok->data(), tok->data() + tok->size(), v);
  if (r.ec != std::errc{})
    return fail(
        error_at(start + 1, "invalid value: integer `" + std::string(*tok) + "`, expected i32"));
  return v;
}

Result<bool> JsonReader::read_bool() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Bool) return fail(type_error("a boolean"));
  if (text_.substr(pos_, 4) == "true") {
    pos_ += 4;
    return true;
  }
  if (text_.substr(pos_, 5) == "false") {
    pos_ += 5;
    return false;
  }
  return fail(error_at(pos_ + 1, "expected ident"));
}

Result<void> JsonReader::read_null() {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Null) return fail(type_error("unit"));
  if (text_.substr(pos_, 4) != "null") return fail(error_at(pos_ + 1, "expected ident"));
  pos_ += 4;
  return {};
}

// Enters an object. The caller must then call next_key until it returns an empty optional, as that
// call is what leaves the object. The expected text is used only in the type error.
Result<void> JsonReader::begin_object(std::string_view expected) {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Object) return fail(type_error(expected));
  if (++depth_ >= kMaxDepth) return fail(error_at(pos_ + 1, "recursion limit exceeded"));
  ++pos_;
  // '1' means that no member has been read yet, so no comma is due. Each open container has its
  // own flag, which lets the outer one resume correctly after a nested one closes.
  first_flags_.push_back('1');
  return {};
}

// Returns the next member name with the position after its colon, or an empty optional once the
// closing brace is consumed. The previous member's value must have been read or skipped, otherwise
// the check for a comma fails. Repeated names are not noticed here; that is left to the callers.
Result<std::optional<std::string>> JsonReader::next_key() {
  skip_ws();
  bool first = first_flags_.back() == '1';
  if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    // Undoes the push and the depth count of begin_object, making the enclosing container current
    // again.
    first_flags_.pop_back();
    return std::optional<std::string>{};
  }
  if (!first) {
    if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `}`"));
    ++pos_;
    skip_ws();
    // Tested separately so that "{"a":1,}" is reported as a trailing comma and not as a bad key.
    if (pos_ < text_.size() && text_[pos_] == '}')
      return fail(error_at(pos_ + 1, "trailing comma"));
  }
  first_flags_.back() = '0';
  if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
  if (text_[pos_] != '"') return fail(error_at(pos_ + 1, "key must be a string"));
  auto key = parse_string_token();
  if (!key) return fail(key.error());
  skip_ws();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
  if (text_[pos_] != ':') return fail(error_at(pos_ + 1, "expected `:`"));
  ++pos_;
  return std::optional<std::string>(std::move(*key));
}

// The array counterpart of begin_object, sharing its depth count and flag stack; next_element must
// be called until it returns false.
Result<void> JsonReader::begin_array(std::string_view expected) {
  auto k = peek();
  if (!k) return fail(k.error());
  if (*k != JsonKind::Array) return fail(type_error(expected));
  if (++depth_ >= kMaxDepth) return fail(error_at(pos_ + 1, "recursion limit exceeded"));
  ++pos_;
  first_flags_.push_back('1');
  return {};
}

// True means that an element should follow and the caller must consume it; false means that the
// closing bracket was consumed. The element itself is not examined, so "[,1]" gets true here and
// fails when the value is read.
Result<bool> JsonReader::next_element() {
  skip_ws();
  bool first = first_flags_.back() == '1';
  if (pos_ >= text_.size()) return fail(error("EOF while parsing a list"));
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    first_flags_.pop_back();
    return false;
  }
  if (!first) {
    if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `]`"));
    ++pos_;
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == ']')
      return fail(error_at(pos_ + 1, "trailing comma"));
  }
  first_flags_.back() = '0';
  return true;
}

// The callback must consume exactly one value per call. Its first failure ends the loop and is
// passed on unchanged.
Result<void> JsonReader::read_array(std::string_view expected,
                                    const std::function<Result<void>()>& element) {
  if (auto b = begin_array(expected); !b) return b;
  for (;;) {
    auto more = next_element();
    if (!more) return fail(more.error());
    if (!*more) return {};
    if (auto e = element(); !e) return e;
  }
}

Result<std::map<std::string, std::string>> JsonReader::read_string_map() {
  std::map<std::string, std::string> m;
  if (auto b = begin_object("a map"); !b) return fail(b.error());
  for (;;) {
    auto key = next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    auto value = read_string();
    if (!value) return fail(value.error());
    // A repeated name keeps the later value. Names and values are moved, since neither is used
    // again.
    m.insert_or_assign(std::move(**key), std::move(*value));
  }
  return m;
}

// Consumes one value of any kind and still checks its syntax, so a malformed value fails even
// under a name nobody asked for. Ranges are not checked, because numbers are never converted:
// "1e999" can be skipped.
Result<void> JsonReader::skip_value() {
  auto k = peek();
  if (!k) return fail(k.error());
  switch (*k) {
    case JsonKind::Null:
      return read_null();
    case JsonKind::Bool: {
      auto b = read_bool();
      if (!b) return fail(b.error());
      return {};
    }
    case JsonKind::Number: {
      auto t = scan_number_token();
      if (!t) return fail(t.error());
      return {};
    }
    case JsonKind::String: {
      auto s = parse_string_token();
      if (!s) return fail(s.error());
      return {};
    }
    case JsonKind::Array:
      return read_array("a sequence", [&] { return skip_value(); });
    case JsonKind::Object: {
      if (auto b = begin_object("a map"); !b) return b;
      for (;;) {
        auto key = next_key();
        if (!key) return fail(key.error());
        if (!*key) return {};
        if (auto v = skip_value(); !v) return v;
      }
    }
  }
  return {};
}

// Call this after the top-level value; without it, text following a complete document would go
// unnoticed.
Result<void> JsonReader::finish() {
  skip_ws();
  if (pos_ < text_.size()) return fail(error_at(pos_ + 1, "trailing characters"));
  return {};
}

// Fills a record from an object or from an array of values in field order. The callbacks take an
// index into fields: read_field must consume one value, and set_default stores the fallback. Since
// fields are stored as they are met, a failure can leave the record partly filled.
template <class Reader>
Result<void> read_json_record(Reader& r, std::string_view record, std::span<const JsonField> fields,
                              const std::function<Result<void>(size_t)>& read_field,
                              const std::function<void(size_t)>& set_default) {
  auto kind = r.peek();
  if (!kind) return fail(kind.error());
  if (*kind == JsonKind::Array) {
    // The array form covers the leading run of fields marked in_array. The first unmarked field
    // ends it, so a marked field placed later would not be read from an array.
    size_t count = 0;
    while (count < fields.size() && fields[count].in_array) ++count;
    std::string array_text = json_array_text(record, count);
    if (auto b = r.begin_array(array_text); !b) return b;
    size_t i = 0;
    for (; i < count; ++i) {
      auto more = r.next_element();
      if (!more) return fail(more.error());
      if (!*more) break;
      if (auto f = read_field(i); !f) return f;
    }
    // Fields outside the array form get set_default without a look at has_default, so the callback
    // must cope with each of these indexes.
    for (size_t j = count; j < fields.size(); ++j) set_default(j);
    // next_element has already consumed the closing bracket here. With three array fields and
    // input [1,2], i is 2: the third field takes its default, or the error reads "invalid length
    // 2".
    if (i < count) {
      // The array ended early: defaults fill in until a required field is met.
      for (; i < count; ++i) {
        if (!fields[i].array_default)
          return fail(r.error("invalid length " + std::to_string(i) + ", expected " + array_text));
        set_default(i);
      }
      return {};
    }
    auto more = r.next_element();
    if (!more) return fail(more.error());
    if (*more) {
      // The surplus is skipped to the end so that the message can give the real length: five
      // elements for three fields report 5.
      size_t n = count;
      do {
        if (auto s = r.skip_value(); !s) return s;
        ++n;
        more = r.next_element();
        if (!more) return fail(more.error());
      } while (*more);
      return fail(
          r.error("invalid length " + std::to_string(n) + ", expected fewer elements in array"));
    }
    return {};
  }
  if (auto b = r.begin_object(record); !b) return b;
  // One flag per field, used both to refuse duplicates and to find the fields that were absent.
  std::vector<bool> seen(fields.size(), false);
  for (;;) {
    auto key = r.next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    // fields.size() stands for "no match". Unknown names are then skipped, so extra members do not
    // make the record fail.
    size_t idx = fields.size();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (**key == fields[i].name || (!fields[i].alt_name.empty() && **key == fields[i].alt_name)) {
        idx = i;
        break;
      }
    }
    if (idx == fields.size()) {
      if (auto s = r.skip_value(); !s) return s;
      continue;
    }
    // Both names of a field lead to the same index, so giving a field once under each name also
    // counts as a duplicate.
    if (seen[idx]) return fail(r.error("duplicate field `" + std::string(fields[idx].name) + "`"));
    seen[idx] = true;
    if (auto f = read_field(idx); !f) return f;
  }
  // Runs in table order, so when several required fields are absent, the first one in the table is
  // reported.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (seen[i]) continue;
    if (!fields[i].has_default)
      return fail(r.error("missing field `" + std::string(fields[i].name) + "`"));
    set_default(i);
  }
  return {};
}

// The template body lives in this source file, so each reader type used elsewhere needs an
// explicit instantiation here; without one, its callers would fail to link.
template Result<void> read_json_record(JsonReader&, std::string_view, std::span<const JsonField>,
                                       const std::function<Result<void>(size_t)>&,
                                       const std::function<void(size_t)>&);
template Result<void> read_json_record(JsonValueReader&, std::string_view,
                                       std::span<const JsonField>,
                                       const std::function<Result<void>(size_t)>&,
                                       const std::function<void(size_t)>&);

}  // namespace hullscope::common
