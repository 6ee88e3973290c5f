/*
 * Streams JSON text into a caller's string while tracking how many members each open container has
 * received. Every value passes through one gate that decides on the comma and line break, except
 * directly after a key, which has already placed them. Opening a container pushes a zero count and
 * closing it pops that count, so begin and end calls must pair up, and each key must be followed
 * by exactly one value. Whole documents are walked with an explicit stack on top of these same
 * calls.
 */
#include "common/json/json_writer.hpp"

#include "common/text/numfmt.hpp"

namespace hullscope::common {

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of plain bytes
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get taken for
    // control characters.
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Plain bytes are copied in runs. For a"b, the quote at index 1 flushes "a" and sets run to 2,
    // and the append after the loop adds "b".
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(s.substr(run));
  out.push_back('"');
}

void JsonWriter::newline_indent() {
  out_.push_back('\n');
  out_.append(counts_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  // key() has already counted this member and written its separator; counting it again would put a
  // comma between the colon and the value.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  // A writer started with 512 elements already written puts a comma before its first one, while
  // one started at 0 does not; this lets separately written slices join up.
  if (counts_.back()++ > 0) out_.push_back(',');
  if (pretty_) newline_indent();
}

void JsonWriter::key(std::string_view name) {
  // Needs an open object, since back() on an empty stack is undefined.
  if (counts_.back()++ > 0) out_.push_back(',');
  if (pretty_) newline_indent();
  append_json_string(out_, name);
  out_.append(pretty_ ? ": " : ":");
  after_key_ = true;
}

void JsonWriter::begin_object() {
  // Must run before the push: the comma and indent belong to the parent's level.
  before_value();
  out_.push_back('{');
  counts_.push_back(0);
}

void JsonWriter::end_object() {
  int n = counts_.back();
  counts_.pop_back();
  // With the count already popped, the brace lines up with the parent's indent. An empty object
  // skips the break and stays {}.
  if (pretty_ && n > 0) newline_indent();
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  counts_.push_back(0);
}

void JsonWriter::end_array() {
  int n = counts_.back();
  counts_.pop_back();
  if (pretty_ && n > 0) newline_indent();
  out_.push_back(']');
}

void JsonWriter::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void JsonWriter::optional_string(const std::optional<std::string>& s) {
  // Both branches call before_value themselves; calling it here too would count the element twice.
  if (s)
    string(*s);
  else
    null();
}

void JsonWriter::f32(float v) {
  before_value();
  append_f32_record(out_, v);
}

void JsonWriter::f64(double v) {
  before_value();
  append_f64_generic(out_, v);
}

void JsonWriter::i64(int64_t v) {
  before_value();
  out_.append(std::to_string(v));
}

void JsonWriter::u64(uint64_t v) {
  before_value();
  out_.append(std::to_string(v));
}

void JsonWriter::boolean(bool v) {
  before_value();
  out_.append(v ? "true" : "false");
}

void JsonWriter::null() {
  before_value();
  out_.append("null");
}

void JsonWriter::string_map(const std::map<std::string, std::string>& m) {
  begin_object();
  for (const auto& [k, v] : m) {
    key(k);
    string(v);
  }
  end_object();
}

void JsonWriter::scalar(const nlohmann::json& v) {
  using nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      null();
      break;
    case json::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case json::value_t::number_integer:
      i64(v.get<int64_t>());
      break;
    case json::value_t::number_unsigned:
      u64(v.get<uint64_t>());
      break;
    case json::value_t::number_float:
      f64(v.get<double>());
      break;
    case json::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case json::value_t::binary:
      // Only a document built in code can hold bytes; they go out as an array of numbers.
      begin_array();
      for (auto b : v.get_binary()) u64(b);
      end_array();
      break;
    default:
      null();
      break;
  }
}

void JsonWriter::value(const nlohmann::json& root) {
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator it;
  };
  std::vector<Frame> stack;
  const nlohmann::json* next = &root;
  for (;;) {
    if (next) {
      const nlohmann::json& v = *next;
      // Cleared so that, once a container closes, the loop resumes its parent instead of writing
      // the same value again.
      next = nullptr;
      if (v.is_object()) {
        begin_object();
        stack.push_back(Frame{&v, v.cbegin()});
      } else if (v.is_array()) {
        begin_array();
        stack.push_back(Frame{&v, v.cbegin()});
      } else {
        scalar(v);
      }
    }
    if (stack.empty()) return;
    Frame& f = stack.back();
    if (f.it == f.container->cend()) {
      f.container->is_object() ? end_object() : end_array();
      stack.pop_back();
      continue;
    }
    if (f.container->is_object()) key(f.it.key());
    next = &*f.it;
    // Advanced before the child is handled, because pushing the child's frame may reallocate the
    // stack and invalidate `f`. `next` points into the document, so it stays valid.
    ++f.it;
  }
}

}  // namespace hullscope::common
