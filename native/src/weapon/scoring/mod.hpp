#pragma once
// Weapon scoring: eight dimension scores calibrated against base-game groups, a weighted
// total, a comment and a name colour per weapon.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "weapon/models.hpp"
#include "weapon/scoring/dimensions.hpp"
#include "weapon/scoring/utils.hpp"
#include "weapon/weights.hpp"

namespace hullscope::weapon {

struct CalibKey {
  std::string slot;
  bool is_missile = false;
  std::string damage_type;  // "_DEFAULT" marks the slot-and-missile fallback entry
  bool operator==(const CalibKey&) const = default;
};

struct CalibKeyHash {
  size_t operator()(const CalibKey& k) const;
};

// `CalibKey { slot: "SMALL", is_missile: false, damage_type: "KINETIC" }`
std::string calib_key_debug(const CalibKey& key);

// 100 / calibration value per dimension, in the RawDimensions order; 1 where a group has
// no usable value.
struct WeaponScales {
  float dps = 1;
  float burst = 1;
  float flux_eff = 1;
  float range = 1;
  float hit_eff = 1;
  float pd = 1;
  float utility = 1;
  float efficiency = 1;
};

struct CalibSample {
  CalibKey key;
  RawDimensions raw;
  bool is_pd = false;
};

using CalibMap = std::unordered_map<CalibKey, WeaponScales, CalibKeyHash>;

// The 90th-percentile scales of a group of samples.
WeaponScales weapon_p90_scales(const std::vector<const CalibSample*>& samples);

// The weights row of one weapon: "PD" for point defence (never "DEFAULT"), else its
// upper-cased type, else "DEFAULT", else the built-in rows.
Weights weights_row_for(const Weapon& weapon, const WeightsConfig& config);

// One decimal, halves away from zero, in binary32; a non-finite value becomes 0.
float round_score(float v);

// The name colour from the rounded total; only mod weapons can be red.
const char* weapon_name_colour(float rounded_total, bool is_vanilla);

// Loads the weights file (built-in rows when it fails, with one log line) and scores.
std::vector<WeaponWithScore> score_weapons(const std::filesystem::path& configs_dir,
                                           std::vector<Weapon> weapons);

// The scoring proper: one item per weapon, in input order. Never fails.
std::vector<WeaponWithScore> score_weapons_with_weights(std::vector<Weapon> weapons,
                                                        const WeightsConfig& weights);

}  // namespace hullscope::weapon
