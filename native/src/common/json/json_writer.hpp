#pragma once
// The one JSON writer of the system, for records and generic values alike: members in the
// order the caller writes them, the record float layout, exact string escapes; pretty (two
// blanks a level, no final line feed) or compact (no white space at all). It appends
// straight to one growing text.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hullscope::common {

// Appends `s` as a JSON string: `"` and `\` escaped, U+0008/09/0A/0C/0D as \b \t \n \f \r,
// any other character below U+0020 as \u00xx (lower-case hex), everything else raw.
void append_json_string(std::string& out, std::string_view s);

class JsonWriter {
 public:
  JsonWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}
  // Continues inside an array that stands `depth` containers deep and already holds
  // `written` elements, so parts of one long array can be written apart and joined.
  JsonWriter(std::string& out, bool pretty, size_t depth, int written)
      : out_(out), pretty_(pretty), counts_(depth, 1) {
    if (depth > 0) counts_.back() = written;
  }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view s);
  void optional_string(const std::optional<std::string>& s);
  void f32(float v);
  void f64(double v);
  void i64(int64_t v);
  void u64(uint64_t v);
  void i32(int32_t v) { i64(v); }
  void boolean(bool v);
  void null();
  // A map of texts, entries in ascending byte order of the keys.
  void string_map(const std::map<std::string, std::string>& m);
  // A generic value: object members in the document's order (ascending names), integers
  // as integers, floats by the generic f64 printer. Never recurses, so any depth is fine.
  void value(const nlohmann::json& v);

  bool pretty() const { return pretty_; }

 private:
  void before_value();
  void scalar(const nlohmann::json& v);
  void newline_indent();

  std::string& out_;
  bool pretty_;
  std::vector<int> counts_;  // members written so far in each open container
  bool after_key_ = false;
};

}  // namespace hullscope::common
