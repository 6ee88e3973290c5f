// The lenient JSON steps over arbitrary bytes: nothing may crash, the comment pass keeps
// one output line per input line and matches a plain character-by-character walk, the
// one-pass roads (document and flattened) give what the separate steps and a forward walk
// over bare words give, and a text that strict JSON reads gives the same document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json/json_parser.hpp"
#include "common/text/text.hpp"

using namespace hullscope::common;

namespace {

// The comment pass written out character by character, as a reference for the fast one.
std::string reference_strip_comments(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string_view line =
        text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string kept;
    bool in_string = false, escaped = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (in_string) {
        kept.push_back(c);
        in_string = escaped || c != '"';
        escaped = !escaped && c == '\\';
        continue;
      }
      if (c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) break;
      if (c == '"') in_string = true;
      kept.push_back(c);
    }
    out += trim_end_view(kept);
    out.push_back('\n');
  }
  return out;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bare words made JSON strings by a forward walk that tracks where a value or a member name
// is due, over the text of the comment and comma passes.
std::string reference_bare_words(std::string_view text) {
  std::string out;
  bool in_string = false, escaped = false, due = true;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_string) {
      out.push_back(c);
      in_string = escaped || c != '"';
      escaped = !escaped && c == '\\';
      ++i;
      continue;
    }
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (letter && due) {
      size_t j = std::min(text.find_first_of(",:[]{}\"\n", i), text.size());
      std::string_view word = trim_end_view(text.substr(i, j - i));
      if (word == "true" || word == "false" || word == "null" ||
          word.find('\0') != std::string_view::npos) {
        out += word;
      } else {
        out.push_back('"');
        for (char w : word) {
          if (w == '\\') {
            out += "\\\\";
          } else if (static_cast<unsigned char>(w) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(w));
            out += esc;
          } else {
            out.push_back(w);
          }
        }
        out.push_back('"');
      }
      due = false;
      i = j;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{' || c == ',' || c == ':')
      due = true;
    else if (!is_json_space(c))
      due = false;
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string stripped = strip_comments(text);

  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || i + 1 == text.size()) ++lines;
  size_t out_lines = 0;
  for (char c : stripped) out_lines += c == '\n';
  if (out_lines != lines || (!stripped.empty() && stripped.back() != '\n')) std::abort();

  if (stripped != reference_strip_comments(text)) std::abort();

  std::string strict = strip_trailing_commas(stripped);
  if (strict.size() > stripped.size()) std::abort();

  auto today = parse_json_strict(strict);
  auto expected = parse_json_strict(reference_bare_words(strict));
  if (today && (!expected || today->dump() != expected->dump())) std::abort();
  auto lenient = parse_json_lenient(text);
  if (lenient.has_value() != expected.has_value()) std::abort();
  if (lenient && lenient->dump() != expected->dump()) std::abort();
  const std::string_view names[] = {"a", "", "hullSize"};
  auto flat = parse_json_lenient_flat(text, names);
  if (flat.has_value() != expected.has_value()) std::abort();
  if (flat) {
    FlatJsonMap map;
    flatten_json(*expected, "", map);
    if (flat->flat != map || flat->members.size() != 3) std::abort();
    for (size_t i = 0; i < 3; ++i) {
      auto it = expected->is_object() ? expected->find(names[i]) : expected->end();
      std::string member = it != expected->end() && it->is_string() ? it->get<std::string>() : "";
      if (flat->members[i] != member) std::abort();
    }
  }
  for (std::string_view input : {std::string_view(strict), text}) {
    if (auto doc = parse_json_strict(input)) {
      FlatJsonMap map;
      flatten_json(*doc, "", map);
      flatten_json(*doc, "root", map);
    }
  }
  return 0;
}
