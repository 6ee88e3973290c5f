#pragma once
// Weapon scoring: eight dimension scores calibrated against base-game groups, a weighted
// total, a comment and a name colour per weapon.
#include <filesystem>
#include <string>
#include <vector>

#include "weapon/records.hpp"
#include "weapon/scoring/calibration.hpp"
#include "weapon/scoring/dimensions.hpp"
#include "weapon/scoring/metrics.hpp"
#include "weapon/weights.hpp"

namespace hullscope::weapon {

// A weapon's eight dimension scores before rounding, and whether its total takes the missile
// form: everything of its score that the weights do not change.
struct DimensionScores {
  WeaponDimensionValues values{};
  bool is_missile = false;
};

// The total before rounding under one weights row.
float weighted_total(const DimensionScores& scores, const Weights& weights);

// The weights row of one weapon: "PD" for point defence (never "DEFAULT"), else its
// upper-cased type, else "DEFAULT", else the built-in rows.
Weights weights_row_for(const Weapon& weapon, const WeightsConfig& config);

// The name colour from the rounded total; only mod weapons can be red.
const char* weapon_name_colour(float rounded_total, bool is_vanilla);

// Loads the weights file (built-in rows when it fails, with one log line) and scores.
std::vector<WeaponWithScore> score_weapons(const std::filesystem::path& configs_dir,
                                           std::vector<Weapon> weapons);

// The scoring proper: one item per weapon, in input order. Never fails.
std::vector<WeaponWithScore> score_weapons_with_weights(std::vector<Weapon> weapons,
                                                        const WeightsConfig& weights);

// The same scoring, with every weapon's dimension scores in `dimensions` (in input order),
// so that its totals under other weights follow without scoring again.
std::vector<WeaponWithScore> score_weapons_with_dimensions(
    std::vector<Weapon> weapons, const WeightsConfig& weights,
    std::vector<DimensionScores>& dimensions);

}  // namespace hullscope::weapon
