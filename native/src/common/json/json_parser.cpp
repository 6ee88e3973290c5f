#include "common/json/json_parser.hpp"

#include <algorithm>
#include <vector>

#include "common/files/fs.hpp"
#include "common/json/json_writer.hpp"
#include "common/text/numfmt.hpp"
#include "common/text/text.hpp"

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

// Removes the comma, if any, that the last non-White_Space character of `out` is.
// Returns where it stood, or npos.
size_t drop_comma_before_bracket(std::string& out) {
  size_t last = trim_end_view(out).size();
  if (last == 0 || out[last - 1] != ',') return std::string::npos;
  out.erase(last - 1, 1);
  return last - 1;
}

}  // namespace

namespace {

constexpr bool starts_bare_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

// The characters that stop a run of plain copying outside a string (in the lenient pass
// also where a bare word may start), and inside one; and those that end a bare word.
struct StopTable {
  bool outside[256] = {};
  bool outside_lenient[256] = {};
  bool inside[256] = {};
  bool word_end[256] = {};
  constexpr StopTable() {
    for (unsigned char c : {'"', '#', '/', ']', '}'}) outside[c] = outside_lenient[c] = true;
    for (int c = 0; c < 256; ++c) outside_lenient[c] |= starts_bare_word(c);
    for (unsigned char c : {'"', '\\'}) inside[c] = true;
    // "#" and "/" only where they start a comment, which ends the line.
    for (unsigned char c : {',', ':', '[', ']', '{', '}', '"', '#', '/'}) word_end[c] = true;
  }
};
constexpr StopTable kStops;

size_t run_end(std::string_view line, size_t i, const bool (&stops)[256]) {
  while (i < line.size() && !stops[static_cast<unsigned char>(line[i])]) ++i;
  return i;
}

// Whether the JSON read next, at the end of `out`, is a value or a member name: at the
// start of the text, or after "[", "{", "," or ":" and JSON white space.
bool expects_word(std::string_view out) {
  size_t i = out.find_last_not_of(" \t\n\r");
  if (i == std::string_view::npos) return true;
  char c = out[i];
  return c == '[' || c == '{' || c == ',' || c == ':';
}

// Writes the bare word that starts at `i` of `line` as a JSON string ("true", "false" and
// "null" as themselves) and answers where it ends. Its trailing White_Space goes.
size_t put_bare_word(std::string_view line, size_t i, std::string& out) {
  size_t j = i;
  while ((j = run_end(line, j, kStops.word_end)) < line.size() && line[j] == '/' &&
         (j + 1 == line.size() || line[j + 1] != '/'))
    ++j;
  std::string_view word = trim_end_view(line.substr(i, j - i));
  // A NUL byte is JSON nowhere; left bare, it fails the parse as everywhere else.
  if (word == "true" || word == "false" || word == "null" ||
      word.find('\0') != std::string_view::npos)
    out.append(word);
  else
    append_json_string(out, word);
  return j;
}

// The comment pass; with kLenient also the comma pass, fused into it, and bare words
// written as the strings (or literals) they are read as. Fused, it gives none when a line
// ends inside a string: the comma pass would then carry the string over a line feed, which
// the strict parse rejects in any case, so only texts that can still parse need the exact
// output.
template <bool kLenient>
std::optional<std::string> strip_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    start = lf == std::string_view::npos ? text.size() : lf + 1;

    // A string never continues onto the next line, so the state starts afresh. Runs of
    // plain characters are copied whole.
    bool in_string = false;
    size_t line_start = out.size();
    size_t word_end = std::string::npos;  // where this line's last bare word ends in `out`
    const size_t n = line.size();
    for (size_t i = 0; i < n;) {
      if (in_string) {
        size_t j = run_end(line, i, kStops.inside);
        if (j < n && line[j] == '\\') {
          j = std::min(j + 2, n);  // the escaped character goes with its backslash
        } else if (j < n) {
          ++j;
          in_string = false;
        }
        out.append(line.data() + i, j - i);
        i = j;
        continue;
      }
      size_t j = run_end(line, i, kLenient ? kStops.outside_lenient : kStops.outside);
      out.append(line.data() + i, j - i);
      i = j;
      if (i == n) break;
      char c = line[i];
      if (c == '#') break;
      if (c == '/' && i + 1 < n && line[i + 1] == '/') break;
      if (kLenient && starts_bare_word(c) && expects_word(out)) {
        i = put_bare_word(line, i, out);
        word_end = out.size();
        continue;
      }
      if (c == '"') {
        in_string = true;
      } else if (kLenient && (c == ']' || c == '}')) {
        // Trimming this line's end never reaches back past the bracket, so the comma pass
        // would see the same text before it.
        size_t at = drop_comma_before_bracket(out);
        if (at != std::string::npos && at < line_start) --line_start;
        // Without its comma, the white space up to the bracket trails the word before.
        if (at != std::string::npos && at == word_end) out.resize(at);
      }
      out.push_back(c);
      ++i;
    }
    if (kLenient && in_string) return std::nullopt;
    // Trailing white space goes, the CR of a CRLF ending with it.
    std::string_view kept(out.data() + line_start, out.size() - line_start);
    out.resize(line_start + trim_end_view(kept).size());
    out.push_back('\n');
  }
  return out;
}

}  // namespace

std::string strip_comments(std::string_view text) { return *strip_lines<false>(text); }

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
      drop_comma_before_bracket(out);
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

// Runs nlohmann's SAX parse with the strict rules it lacks; false on any failure.
template <class Sax>
bool sax_parse_strict(std::string_view text, Sax& sax) {
  // nlohmann skips a byte-order mark silently; strict JSON has none. It also takes a NUL
  // byte for the end of the input, while JSON allows one nowhere (not even raw in a string).
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  if (text.find('\0') != std::string_view::npos) return false;
  try {
    return JsonDocument::sax_parse(text, &sax, JsonDocument::input_format_t::json, true);
  } catch (const JsonDocument::exception&) {
    return false;
  }
}

}  // namespace

std::optional<JsonDocument> parse_json_strict(std::string_view text) {
  JsonDocument doc;
  DomBuilder builder(doc);
  if (!sax_parse_strict(text, builder)) return std::nullopt;
  return doc;
}

std::optional<JsonDocument> parse_json_lenient(std::string_view text) {
  auto strict = strip_lines<true>(text);
  if (!strict) return std::nullopt;
  return parse_json_strict(*strict);
}

std::optional<JsonDocument> read_json_lenient(const std::filesystem::path& path,
                                              std::uint64_t cap) {
  auto text = read_text_file(path, cap);
  if (!text) return std::nullopt;
  return parse_json_lenient(*text);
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

std::optional<std::string> string_member(const JsonDocument& doc, std::string_view name) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(name);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

// The top-level string members of a document, as FlatJsonFile holds them.
std::vector<std::string> top_string_members(const JsonDocument& doc,
                                            std::span<const std::string_view> names) {
  std::vector<std::string> out(names.size());
  for (size_t i = 0; i < names.size(); ++i) out[i] = string_member(doc, names[i]).value_or("");
  return out;
}

// Flattens in text order while the parse runs. That equals flatten_json over the document
// as long as no object repeats a name and no two scalars meet under one path; on either
// (or an object too large to check cheaply) it stops with `fallback` set, and the caller
// takes the document road.
class FlatBuilder {
 public:
  using json = JsonDocument;

  FlatBuilder(FlatJsonFile& out, std::span<const std::string_view> names)
      : out_(out), names_(names) {
    out_.members.assign(names.size(), std::string());
  }

  bool fallback = false;

  bool null() {
    begin_value();
    return true;
  }
  bool boolean(bool v) { return scalar(v ? "true" : "false"); }
  // As in DomBuilder, a signed zero can only be "-0", a float.
  bool number_integer(json::number_integer_t v) {
    return scalar(v == 0 ? format_f64_generic(-0.0) : std::to_string(v));
  }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(std::to_string(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) {
    return scalar(format_f64_generic(v));
  }
  bool string(json::string_t& v) {
    begin_value();
    // A member of a top-level object has its bare name as its path.
    if (levels_.size() == 1 && !levels_.back().array)
      for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == path_) out_.members[i] = v;
    return put(std::move(v));
  }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    Level& l = levels_.back();
    if (l.names >= kMaxNamesChecked) return stop();
    for (size_t i = l.first_name; i < names_seen_.size(); ++i)
      if (names_seen_[i] == k) return stop();
    names_seen_.push_back(k);
    ++l.names;
    path_.resize(l.path_size);
    if (l.path_size > 0) path_.push_back('.');
    path_ += k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Repeated names are found by comparing with every earlier one of the object.
  static constexpr size_t kMaxNamesChecked = 128;

  struct Level {
    size_t path_size;  // the container's own path
    bool array;
    size_t items = 0;
    size_t names = 0;
    size_t first_name;  // its names in names_seen_
  };

  // An array item's path, set before each of its values (keys set a member's path).
  void begin_value() {
    if (levels_.empty() || !levels_.back().array) return;
    Level& l = levels_.back();
    path_.resize(l.path_size);
    if (l.path_size > 0) path_.push_back('[');
    path_ += std::to_string(l.items++);
    if (l.path_size > 0) path_.push_back(']');
  }

  bool scalar(std::string text) {
    begin_value();
    return put(std::move(text));
  }

  bool put(std::string&& text) {
    if (path_.empty()) return true;
    if (!out_.flat.try_emplace(path_, std::move(text)).second) return stop();
    return true;
  }

  bool open(bool array) {
    begin_value();
    if (levels_.size() >= static_cast<size_t>(kMaxDepth)) return false;
    levels_.push_back(Level{path_.size(), array, 0, 0, names_seen_.size()});
    return true;
  }

  bool close() {
    names_seen_.resize(levels_.back().first_name);
    levels_.pop_back();
    return true;
  }

  bool stop() {
    fallback = true;
    return false;
  }

  FlatJsonFile& out_;
  std::span<const std::string_view> names_;
  std::vector<Level> levels_;
  std::vector<std::string> names_seen_;
  std::string path_;
};

}  // namespace

std::optional<FlatJsonFile> parse_json_lenient_flat(std::string_view text,
                                                    std::span<const std::string_view> members) {
  auto strict = strip_lines<true>(text);
  if (!strict) return std::nullopt;
  FlatJsonFile out;
  FlatBuilder builder(out, members);
  if (sax_parse_strict(*strict, builder)) return out;
  if (!builder.fallback) return std::nullopt;
  auto doc = parse_json_strict(*strict);
  if (!doc) return std::nullopt;
  FlatJsonFile slow;
  slow.members = top_string_members(*doc, members);
  flatten_json(*doc, "", slow.flat);
  return slow;
}

std::optional<FlatJsonFile> read_json_lenient_flat(const std::filesystem::path& path,
                                                   std::span<const std::string_view> members) {
  auto text = read_text_file(path, kItemFileCap);
  if (!text) return std::nullopt;
  return parse_json_lenient_flat(*text, members);
}

}  // namespace hullscope::common
