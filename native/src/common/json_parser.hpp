#pragma once
// The game's lenient JSON dialect ("#" and "//" comments, trailing commas), the strict
// parse behind it, and the flattening of a document into a map of texts.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace hullscope::common {

// Generic document: objects keep their members sorted by name, each name once.
using JsonDocument = nlohmann::json;

std::string strip_comments(std::string_view text);
std::string strip_trailing_commas(std::string_view text);

// Strict RFC 8259: no BOM, nesting below 128 levels, a repeated name keeps the later
// member, unsigned/signed 64-bit integers, "-0" and integers beyond 64 bits as doubles;
// lone surrogates and numbers beyond the double range fail. None on any failure.
std::optional<JsonDocument> parse_json_strict(std::string_view text);

// Reads a file in the lenient dialect; none for every failure, without a message.
std::optional<JsonDocument> read_json_lenient(const std::filesystem::path& path);

using FlatJsonMap = std::map<std::string, std::string>;

// Adds the scalars of `value`, found under `path`, to `into` (the later value wins).
void flatten_json(const JsonDocument& value, const std::string& path, FlatJsonMap& into);

}  // namespace hullscope::common
