/*
 * Supplies the weapon weight table and moves it between memory and weights_config.json. Loading
 * creates the file from the built-in rows when it is absent and otherwise parses what is there;
 * writing backs up the old file before replacing it. Parsing and printing are left to the shared
 * weight-row helpers, so both directions use one format.
 */
#include "weapon/weights.hpp"

#include "common/files/fs.hpp"
#include "common/files/weights_file.hpp"
#include "common/log.hpp"

namespace hullscope::weapon {
namespace {

// All eight arguments are floats, so swapping two still compiles; keep them in the order in which
// Weights takes them.
constexpr Weights row(float dps, float burst, float flux, float range, float hit, float utility,
                      float pd, float efficiency) {
  return Weights{dps, burst, flux, range, hit, utility, pd, efficiency};
}

}  // namespace

Weights builtin_default_weights() { return row(0.2f, 0.2f, 0.2f, 0.15f, 0.15f, 0.1f, 0.0f, 0.1f); }

Weights builtin_pd_weights() { return row(0.1f, 0.08f, 0.12f, 0.08f, 0.12f, 0.0f, 0.5f, 0.1f); }

// In each row the first seven weights add up to 1.0 and efficiency adds 0.1 on top: for ENERGY,
// 0.22 + 0.18 + 0.25 + 0.18 + 0.1 + 0.07 + 0 = 1.0. Only the PD row gives the pd weight a value
// above zero.
WeightsConfig default_weights_config() {
  return WeightsConfig{
      {"BALLISTIC", row(0.25f, 0.22f, 0.18f, 0.12f, 0.13f, 0.1f, 0.0f, 0.1f)},
      {"ENERGY", row(0.22f, 0.18f, 0.25f, 0.18f, 0.1f, 0.07f, 0.0f, 0.1f)},
      {"MISSILE", row(0.15f, 0.3f, 0.1f, 0.2f, 0.15f, 0.1f, 0.0f, 0.1f)},
      {"HYBRID", row(0.23f, 0.19f, 0.22f, 0.16f, 0.1f, 0.1f, 0.0f, 0.1f)},
      {"COMPOSITE", row(0.2f, 0.25f, 0.2f, 0.15f, 0.12f, 0.08f, 0.0f, 0.1f)},
      {"SYNERGY", row(0.21f, 0.2f, 0.23f, 0.17f, 0.11f, 0.08f, 0.0f, 0.1f)},
      {"UNIVERSAL", row(0.18f, 0.15f, 0.18f, 0.15f, 0.12f, 0.22f, 0.0f, 0.1f)},
      {"PD", builtin_pd_weights()},
      {"DEFAULT", builtin_default_weights()},
  };
}

common::Result<WeightsConfig> parse_weights_config(std::string_view text) {
  return common::parse_weight_rows<Weights>(text);
}

std::string weights_config_pretty_json(const WeightsConfig& config) {
  return common::weight_rows_pretty_json(config);
}

std::filesystem::path weights_config_path(const std::filesystem::path& configs_dir) {
  return configs_dir / "weights_config.json";
}

common::Result<WeightsConfig> load_weights_config(const std::filesystem::path& configs_dir) {
  const common::fs::path path = weights_config_path(configs_dir);
  WeightsConfig defaults = default_weights_config();
  auto text = common::read_or_create_weights_file(path, weights_config_pretty_json(defaults));
  if (!text) return common::fail(text.error());
  // An empty optional means the file was just created from the defaults, so they are returned
  // without parsing. An existing but empty file still goes to the parser.
  if (!*text) {
    common::log_line("[scoring] 已生成默认 weights_config.json: " + common::path_text(path));
    return defaults;
  }
  auto config = parse_weights_config(**text);
  // A file that does not parse is reported, not replaced by the defaults.
  if (!config) return common::fail_wrapping("解析 weights_config.json 失败", config.error());
  return config;
}

common::Result<void> write_weights_config(const std::filesystem::path& configs_dir,
                                          const WeightsConfig& config) {
  const common::fs::path path = weights_config_path(configs_dir);
  // The rewrite keeps only the rows; what else the user wrote there (notes, other members)
  // survives in the backup. Without a backup the file is not replaced.
  if (common::path_exists(path)) {
    // Read as raw bytes, not through the parser, so the backup does not depend on the old file
    // being valid JSON.
    auto previous = common::read_file_bytes(path, common::kOwnFileCap);
    if (!previous) return common::fail(previous.error());
    if (auto kept = common::write_backup_of(path, *previous); !kept) return kept;
  }
  return common::write_file_with_parent(path, weights_config_pretty_json(config));
}

}  // namespace hullscope::weapon
