#pragma once
// The game's lenient JSON dialect ("#" and "//" comments, trailing commas, bare words),
// the strict parse behind it, and the flattening of a document into a map of texts.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/fs.hpp"

namespace hullscope::common {

// Generic document: objects keep their members sorted by name, each name once.
using JsonDocument = nlohmann::json;

std::string strip_comments(std::string_view text);
std::string strip_trailing_commas(std::string_view text);

// Strict RFC 8259: no BOM, nesting below 128 levels, a repeated name keeps the later
// member, unsigned/signed 64-bit integers, "-0" and integers beyond 64 bits as doubles;
// lone surrogates and numbers beyond the double range fail. None on any failure.
std::optional<JsonDocument> parse_json_strict(std::string_view text);

// parse_json_strict(strip_trailing_commas(strip_comments(text))), in one text pass that
// also reads bare words: where a value or member name is expected, an unquoted run from an
// ASCII letter, "_" or "$" up to the next ",", ":", bracket, quote or comment (its trailing
// White_Space dropped) is the string it spells, except "true", "false" and "null".
std::optional<JsonDocument> parse_json_lenient(std::string_view text);

// Reads a file in the lenient dialect, through the game-file gate at `cap`; none for every
// failure, without a message.
std::optional<JsonDocument> read_json_lenient(const std::filesystem::path& path,
                                              std::uint64_t cap = kGameFileCap);

// The string value of the document's top-level member `name`; none when the document is no
// object, or the member is absent or no string.
std::optional<std::string> string_member(const JsonDocument& doc, std::string_view name);

using FlatJsonMap = std::map<std::string, std::string>;

// Adds the scalars of `value`, found under `path`, to `into` (the later value wins).
void flatten_json(const JsonDocument& value, const std::string& path, FlatJsonMap& into);

// A whole lenient document flattened into an empty map, with the string values of some of
// its top-level members ("" where the member is absent or not a string, or the document is
// no object).
struct FlatJsonFile {
  FlatJsonMap flat;
  std::vector<std::string> members;  // one per requested name, in the same order
};

// The same as parse_json_lenient, then flatten_json(doc, "", flat) and the members, but
// flattened straight from the parse without building the document.
std::optional<FlatJsonFile> parse_json_lenient_flat(std::string_view text,
                                                    std::span<const std::string_view> members);
// Read at the cap of item files: only hull files are read this way.
std::optional<FlatJsonFile> read_json_lenient_flat(const std::filesystem::path& path,
                                                   std::span<const std::string_view> members);

}  // namespace hullscope::common
