#pragma once
// A weapon's eight raw dimension values, before calibration, and the diagnostics that
// explain a zero.
#include <string_view>

#include "weapon/records.hpp"
#include "weapon/scoring/metrics.hpp"

namespace hullscope::weapon {

struct SlotReference {
  float dps;
  float burst;
  float flux;
  float ordnance;
};

// Sustained damage and flux per second.
struct SustainedRates {
  float damage;  // S
  float flux;    // F
};
SustainedRates sustained_rates(const WeaponMetrics& m, bool is_beam);

// Damage dealt in the first 3 seconds of fire.
float burst_damage_window(const WeaponMetrics& m, bool is_beam);
// Before the division by 100.
float utility_raw(std::string_view slot_text, const WeaponMetrics& m, bool is_missile, bool is_pd);

// In the order of kWeaponDimensions.
WeaponDimensionValues raw_dimensions(const WeaponMetrics& m, const WeaponFlags& f);

// Prints why dimension `key` ("dps", "burst", "flux_eff", "range", "hit_eff", "pd",
// "utility"; the others have no explanation) is zero, when its own quantity is zero too; at
// most one line.
void log_zero_dimension(std::string_view key, const WeaponMetrics& m, const WeaponFlags& f);
// Runs the diagnostics of every dimension whose raw value is 0.000001 or less.
void log_zero_dimensions(const WeaponDimensionValues& raw, const WeaponMetrics& m,
                         const WeaponFlags& f);

}  // namespace hullscope::weapon
