#pragma once
// The weapon weights rows and their file "weights_config.json" in the configuration
// folder. The file is read anew at every scoring run; nothing is kept in memory.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"
#include "weapon/records.hpp"

namespace hullscope::weapon {

// Row key -> row, keys compared exactly. Hash order: the file's rows come out in no
// fixed order.
using WeightsConfig = std::unordered_map<std::string, Weights>;

// The weights file in the configuration folder.
std::filesystem::path weights_config_path(const std::filesystem::path& configs_dir);

// The nine rows a fresh file is created with.
WeightsConfig default_weights_config();

// The scorer's own rows for a configuration that lacks the wanted one.
Weights builtin_default_weights();
Weights builtin_pd_weights();

// Strict JSON: one object of rows, each row an object of the eight fields (full or short
// names, each exactly once, other members ignored) or an array of exactly eight numbers.
// A repeated row key keeps the later row. The error is the reader's own message.
common::Result<WeightsConfig> parse_weights_config(std::string_view text);

// Pretty, two-space indent, rows in the map's order, each row under its full names,
// values in the record float layout, no final line feed; "{}" when empty.
std::string weights_config_pretty_json(const WeightsConfig& config);

// Reads the file; when it is absent, creates it (never over an existing file) with the
// default rows and returns those. A file that exists but cannot be read or parsed is left
// as it is and reported.
common::Result<WeightsConfig> load_weights_config(const std::filesystem::path& configs_dir);

// Replaces the whole file (temporary file + rename), creating the folder when missing; the
// previous file, when there is one, is first copied to weights_config.json.bak.
common::Result<void> write_weights_config(const std::filesystem::path& configs_dir,
                                          const WeightsConfig& config);

}  // namespace hullscope::weapon
