// The lenient JSON steps over arbitrary bytes: nothing may crash, and the comment pass keeps
// one output line per input line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json_parser.hpp"

using namespace hullscope::common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string stripped = strip_comments(text);

  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || i + 1 == text.size()) ++lines;
  size_t out_lines = 0;
  for (char c : stripped) out_lines += c == '\n';
  if (out_lines != lines || (!stripped.empty() && stripped.back() != '\n')) std::abort();

  std::string strict = strip_trailing_commas(stripped);
  if (strict.size() > stripped.size()) std::abort();
  for (std::string_view input : {std::string_view(strict), text}) {
    if (auto doc = parse_json_strict(input)) {
      FlatJsonMap map;
      flatten_json(*doc, "", map);
      flatten_json(*doc, "root", map);
    }
  }
  return 0;
}
