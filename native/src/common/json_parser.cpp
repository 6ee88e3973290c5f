#include "common/json_parser.hpp"

#include <vector>

#include "common/fs.hpp"
#include "common/numfmt.hpp"
#include "common/text.hpp"

namespace hullscope::common {
namespace {

// Where a character-by-character walk stands relative to JSON string literals.
struct StringState {
  bool in_string = false;
  bool escaped = false;

  // The state after `c`, a character met inside a string.
  void step_inside(char c) {
    if (escaped)
      escaped = false;
    else if (c == '\\')
      escaped = true;
    else if (c == '"')
      in_string = false;
  }
};

}  // namespace

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    start = lf == std::string_view::npos ? text.size() : lf + 1;

    // A string never continues onto the next line, so the state starts afresh.
    StringState str;
    size_t line_start = out.size();
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (str.in_string) {
        out.push_back(c);
        str.step_inside(c);
        continue;
      }
      if (c == '#') break;
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
      if (c == '"') str.in_string = true;
      out.push_back(c);
    }
    // Trailing white space goes, the CR of a CRLF ending with it.
    std::string_view kept(out.data() + line_start, out.size() - line_start);
    out.resize(line_start + trim_end_view(kept).size());
    out.push_back('\n');
  }
  return out;
}

std::string strip_trailing_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  StringState str;  // carried across lines here
  for (char c : text) {
    if (str.in_string) {
      out.push_back(c);
      str.step_inside(c);
      continue;
    }
    if (c == '"') {
      str.in_string = true;
    } else if (c == ']' || c == '}') {
      size_t last = trim_end_view(out).size();
      if (last > 0 && out[last - 1] == ',') out.erase(last - 1, 1);
    }
    out.push_back(c);
  }
  return out;
}

namespace {

constexpr int kMaxDepth = 127;

// Builds the document like nlohmann's own DOM parser, with the rules of the game's files:
// a depth limit, "-0" as a float, and a repeated member name keeping the later value.
class DomBuilder {
 public:
  using json = JsonDocument;

  explicit DomBuilder(json& root) : root_(root) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool v) { return scalar(v); }
  // Non-negative integers arrive as unsigned, so a signed zero can only be "-0".
  bool number_integer(json::number_integer_t v) { return v == 0 ? scalar(-0.0) : scalar(v); }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return scalar(v); }
  bool string(json::string_t& v) { return scalar(std::move(v)); }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    // operator[] replaces an earlier member of the same name.
    member_ = &(*stack_.back())[k];
    *member_ = nullptr;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  template <class V>
  bool scalar(V&& v) {
    put(std::forward<V>(v));
    return true;
  }

  // Places a value in the open container (or as the root); containers that are open
  // never move, since only the innermost one grows.
  template <class V>
  json* put(V&& v) {
    if (stack_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(json(std::forward<V>(v)));
      return &parent.back();
    }
    *member_ = json(std::forward<V>(v));
    return member_;
  }

  bool open(json&& empty) {
    if (stack_.size() >= static_cast<size_t>(kMaxDepth)) return false;
    stack_.push_back(put(std::move(empty)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> stack_;
  json* member_ = nullptr;
};

}  // namespace

std::optional<JsonDocument> parse_json_strict(std::string_view text) {
  // nlohmann skips a byte-order mark silently; strict JSON has none. It also takes a NUL
  // byte for the end of the input, while JSON allows one nowhere (not even raw in a string).
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  JsonDocument doc;
  DomBuilder builder(doc);
  try {
    if (!JsonDocument::sax_parse(text, &builder, JsonDocument::input_format_t::json, true))
      return std::nullopt;
  } catch (const JsonDocument::exception&) {
    return std::nullopt;
  }
  return doc;
}

std::optional<JsonDocument> read_json_lenient(const std::filesystem::path& path) {
  auto text = read_game_text_file(path);
  if (!text) return std::nullopt;
  return parse_json_strict(strip_trailing_commas(strip_comments(*text)));
}

void flatten_json(const JsonDocument& value, const std::string& path, FlatJsonMap& into) {
  switch (value.type()) {
    case JsonDocument::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it)
        flatten_json(it.value(), path.empty() ? it.key() : path + "." + it.key(), into);
      return;
    case JsonDocument::value_t::array: {
      size_t i = 0;
      for (const auto& item : value) {
        std::string index = std::to_string(i++);
        flatten_json(item, path.empty() ? index : path + "[" + index + "]", into);
      }
      return;
    }
    default:
      break;
  }
  if (path.empty()) return;
  switch (value.type()) {
    case JsonDocument::value_t::string:
      into.insert_or_assign(path, value.get_ref<const std::string&>());
      break;
    case JsonDocument::value_t::number_unsigned:
      into.insert_or_assign(path, std::to_string(value.get<uint64_t>()));
      break;
    case JsonDocument::value_t::number_integer:
      into.insert_or_assign(path, std::to_string(value.get<int64_t>()));
      break;
    case JsonDocument::value_t::number_float:
      into.insert_or_assign(path, format_f64_generic(value.get<double>()));
      break;
    case JsonDocument::value_t::boolean:
      into.insert_or_assign(path, value.get<bool>() ? "true" : "false");
      break;
    default:  // null, binary, discarded
      break;
  }
}

}  // namespace hullscope::common
