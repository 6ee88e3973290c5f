#pragma once
// A small pull parser for reading typed records straight from JSON text, without a DOM.
// Strict RFC 8259: only SP/TAB/CR/LF as white space, no BOM, nesting below 128 levels.
// Every error message ends with " at line L column C" (1-based line, column counted in
// bytes from 1 at the first byte of the line; column 0 means the end of the line).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace hullscope::common {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Kind of the next value (white space skipped); an error at the end of the text or at a
  // character that starts no value.
  Result<JsonKind> peek();

  // Scalars; each checks the kind first and reports "invalid type: <found>, expected <what>".
  Result<std::string> read_string();                          // expected "a string"
  Result<std::optional<std::string>> read_optional_string();  // null -> none
  Result<float> read_f32();  // any number, nearest binary32; beyond f32 -> +-inf
  // As read_f32, and null (how the writer spells a non-finite float) reads as NaN.
  Result<float> read_f32_or_null();
  Result<int64_t> read_i64();  // an integer token in the i64 range
  Result<int32_t> read_i32();  // an integer token in the i32 range (no point, no exponent)
  Result<bool> read_bool();
  Result<void> read_null();

  // A map of texts: an object whose values are all strings; a repeated key keeps the later.
  Result<std::map<std::string, std::string>> read_string_map();

  // Skips one well-formed value of any kind.
  Result<void> skip_value();

  // Containers. begin_* checks the kind (expected text given by the caller) and consumes
  // the bracket. next_key returns the next member name (consuming the ':'), or none at '}'.
  // next_element returns false at ']'.
  Result<void> begin_object(std::string_view expected);
  Result<std::optional<std::string>> next_key();
  Result<void> begin_array(std::string_view expected);
  Result<bool> next_element();

  // Reads a whole array of elements with `element` called at each element.
  Result<void> read_array(std::string_view expected, const std::function<Result<void>()>& element);

  // Only white space may remain ("trailing characters" otherwise).
  Result<void> finish();

  // An error with the current position appended.
  Error error(std::string_view message) const;
  // "invalid type: <description of the next value>, expected <expected>"
  Error type_error(std::string_view expected);
  // Text such as "integer `5`", "floating point `1.5`", "string \"x\"", "boolean `true`",
  // "null", "sequence", "map" for the next value, without consuming it.
  std::string describe_next();

 private:
  void skip_ws();
  Result<std::string> parse_string_token();
  Result<std::string_view> scan_number_token();
  Error error_at(size_t pos, std::string_view message) const;

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  // Per open container: has at least one member/element been read.
  std::string first_flags_;
};

// One field of a record as the record reader sees it.
struct JsonField {
  std::string_view name;
  std::string_view alt_name = {};  // a second accepted member name (same field)
  bool has_default = false;        // object form: an absent member takes its default
  bool array_default = false;      // array form: an array ending before it takes the default
  bool in_array = true;            // false: object form only (such fields come last)
};

// Reads one record in its object form (members by exact name, any order, unknown members
// skipped, a field given twice fails, missing fields defaulted or failing in declared order)
// or its array form (values in declared order). `record` is the record text, for example
// "struct Weapon"; the array text adds " with N elements" ("element" for one).
// `read_field(i)` reads field i's value at the cursor; `set_default(i)` fills an absent one.
// `Reader` is JsonReader (text) or JsonValueReader (a parsed document), the two it is built
// for.
template <class Reader>
Result<void> read_json_record(Reader& r, std::string_view record, std::span<const JsonField> fields,
                              const std::function<Result<void>(size_t)>& read_field,
                              const std::function<void(size_t)>& set_default);

// Moves a field's value read by the reader into `dst`, passing on the reader's error.
template <class T>
Result<void> assign_field(Result<T> value, T& dst) {
  if (!value) return std::unexpected(std::move(value.error()));
  dst = std::move(*value);
  return {};
}

// The `set_default` of a record whose defaults are already in place when it is built.
inline void keep_defaults(size_t) {}

// An array of records, each read by `read_element(r)`.
template <class T, class ReadElement>
Result<std::vector<T>> read_record_array(JsonReader& r, ReadElement read_element) {
  std::vector<T> list;
  auto ok = r.read_array("a sequence", [&]() -> Result<void> {
    auto e = read_element(r);
    if (!e) return std::unexpected(std::move(e.error()));
    list.push_back(std::move(*e));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return list;
}

// A whole document holding one record read by `read(r)`: only white space may follow it.
template <class T, class Read>
Result<T> read_whole_document(std::string_view text, Read read) {
  JsonReader r(text);
  Result<T> v = read(r);
  if (!v) return v;
  if (auto end = r.finish(); !end) return std::unexpected(std::move(end.error()));
  return v;
}

// The reader's wording of one value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"" (debug quoting), "sequence", "map". `value` is
// the literal, the number as written or the string's content; unused for containers.
std::string describe_json(JsonKind kind, std::string_view value);

}  // namespace hullscope::common
