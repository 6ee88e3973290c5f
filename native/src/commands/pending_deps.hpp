#pragma once
// TEMPORARY: interfaces of the weapon list loader and the tuner as the command bodies
// expect them, until their modules land. Removed when they do.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "weapon/models.hpp"

namespace hullscope::weapon {
common::Result<WeaponsPayload> load_weapon_list(std::optional<std::string> game_dir);
struct TuneReport {
  float before_loss = 0;
};
common::Result<TuneReport> tune_weights_search(std::vector<Weapon> weapons);
common::Result<nlohmann::json> tune_report_to_value(const TuneReport& report);
}  // namespace hullscope::weapon
