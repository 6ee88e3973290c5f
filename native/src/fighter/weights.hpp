#pragma once
// The fighter weights rows per role key and their file "fighter_weights_config.json" in the
// configuration folder. The file is read anew at every scoring run; nothing is kept in memory.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"
#include "fighter/records.hpp"

namespace hullscope::fighter {

// Role key -> row, keys compared exactly (never trimmed or case-folded). Hash order.
using FighterWeightsConfig = std::unordered_map<std::string, Weights>;

// The five rows a fresh file is created with.
FighterWeightsConfig default_fighter_weights();
// The scorer's own row for a wing whose role key finds no row.
Weights builtin_fighter_weights();

// Strict JSON: one object of rows, each an object of the seven fields (full or short names,
// each once, other members ignored) or an array of exactly seven numbers.
common::Result<FighterWeightsConfig> parse_fighter_weights(std::string_view text);

// Reads the file; when it is absent, creates it with the default rows (never over an
// existing file) and answers them. A file that does not parse: "parse
// fighter_weights_config.json failed" with the parser's error as the cause. Prints nothing.
common::Result<FighterWeightsConfig> load_fighter_weights(const std::filesystem::path& configs_dir);

}  // namespace hullscope::fighter
