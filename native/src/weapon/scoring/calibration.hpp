#pragma once
// The calibration of the weapon scores: base-game weapons grouped by slot, missile and
// damage type; each group's 90th-percentile raw value maps to 100.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "weapon/records.hpp"
#include "weapon/scoring/dimensions.hpp"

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

// 100 / calibration value per dimension, in the order of kWeaponDimensions; 1 where a group
// has no usable value.
using WeaponScales = WeaponDimensionValues;
inline constexpr WeaponScales kUnitScales = [] {
  WeaponScales s{};
  s.fill(1.0f);
  return s;
}();

struct CalibSample {
  CalibKey key;
  WeaponDimensionValues raw{};
  bool is_pd = false;
};

using CalibMap = std::unordered_map<CalibKey, WeaponScales, CalibKeyHash>;

// Base-game weapons left out of calibration: manufacturer "Unknown"/"Threat", or hints
// naming SYSTEM.
bool is_excluded_weapon(const TextMap& raw_csv, std::string_view hints_text);

// The scales of every key met among the samples: its own group when it has three
// members, else its slot-and-missile group, else its missile-or-not group; plus one
// "_DEFAULT" entry per slot-and-missile group. One "[calib]" line per key.
CalibMap calibrate(const std::vector<CalibSample>& samples);

// The scales of one weapon's key, else its slot-and-missile "_DEFAULT" entry, else all 1.
WeaponScales scales_for(const CalibMap& calib, const CalibKey& key);

}  // namespace hullscope::weapon
