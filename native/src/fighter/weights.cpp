/*
 * Supplies the fighter weight rows from constants, from JSON text or from the configuration
 * folder. Loading renders the default table to text first, so the file helper has content ready
 * should it need to create the file. Text that comes back goes through the same parser callers can
 * use directly.
 */
#include "fighter/weights.hpp"

#include "common/files/weights_file.hpp"

namespace hullscope::fighter {
// Same numbers as the "DEFAULT" row below, so a change to one needs the other. Each row here sums
// to 1: 0.24 + 0.16 + 0.16 + 0.14 + 0.12 + 0.08 + 0.10.
Weights builtin_fighter_weights() { return {0.24f, 0.16f, 0.16f, 0.14f, 0.12f, 0.08f, 0.10f}; }

FighterWeightsConfig default_fighter_weights() {
  return {
      {"FIGHTER", {0.26f, 0.18f, 0.16f, 0.12f, 0.12f, 0.06f, 0.1f}},
      {"INTERCEPTOR", {0.24f, 0.12f, 0.24f, 0.14f, 0.12f, 0.04f, 0.1f}},
      {"BOMBER", {0.32f, 0.14f, 0.08f, 0.2f, 0.1f, 0.06f, 0.1f}},
      {"SUPPORT", {0.16f, 0.16f, 0.14f, 0.12f, 0.2f, 0.12f, 0.1f}},
      {"DEFAULT", {0.24f, 0.16f, 0.16f, 0.14f, 0.12f, 0.08f, 0.1f}},
  };
}

common::Result<FighterWeightsConfig> parse_fighter_weights(std::string_view text) {
  return common::parse_weight_rows<Weights>(text);
}

namespace {

// Pretty, rows in the map's order under the full names, no final line feed.
std::string fighter_weights_pretty_json(const FighterWeightsConfig& config) {
  return common::weight_rows_pretty_json(config);
}

std::filesystem::path fighter_weights_config_path(const std::filesystem::path& configs_dir) {
  return configs_dir / "fighter_weights_config.json";
}

}  // namespace

common::Result<FighterWeightsConfig> load_fighter_weights(
    const std::filesystem::path& configs_dir) {
  FighterWeightsConfig defaults = default_fighter_weights();
  auto text = common::read_or_create_weights_file(fighter_weights_config_path(configs_dir),
                                                  fighter_weights_pretty_json(defaults));
  if (!text) return common::fail(text.error());
  // No read error but no text either: the defaults are answered as they stand, without parsing
  // them back.
  if (!*text) return defaults;
  auto config = parse_fighter_weights(**text);
  if (!config)
    return common::fail_wrapping("parse fighter_weights_config.json failed", config.error());
  return config;
}

}  // namespace hullscope::fighter
