#pragma once
// How the scorer reads a weapon: its statistics with their fallbacks, and its flags.
#include <string>
#include <string_view>

#include "weapon/records.hpp"
#include "weapon/scoring/field_map.hpp"

namespace hullscope::weapon {

struct WeaponMetrics {
  std::string damage_type_text;  // upper-cased
  std::string hints_text;        // as found
  float damage_per_shot = 0;
  float energy_per_shot = 0;
  float rate_of_fire = 0;  // shots per second
  float burst_size = 0;
  float burst_delay = 0;
  float chargeup = 0;
  float chargedown = 0;
  float refire_delay = 0;
  float weapon_range = 0;
  float projectile_speed = 0;
  float accuracy = 0;  // percent
  float min_spread = 0;
  float spread_per_shot = 0;
  float spread_decay = 0;
  float turn_rate = 0;
  float emp_per_shot = 0;
  float ammo = 0;  // 0 = unlimited
  float reload_size = 0;
  float reload_time = 0;
  float ordnance_cost = 0;
  float aoe_radius = 0;
  float projectile_hitpoints = 0;
};

enum class SlotClass { Small, Large, Other };

struct WeaponFlags {
  std::string slot_text;  // upper-cased slot size, empty when absent
  SlotClass slot_class = SlotClass::Other;
  bool is_beam = false;
  bool is_pd = false;
  bool is_missile = false;
  bool is_vanilla = false;
  std::string weapon_label;  // for log lines only
};

WeaponMetrics build_weapon_metrics(const Weapon& weapon, const WeaponFieldMap& map);
WeaponFlags build_weapon_flags(const Weapon& weapon, const WeaponFieldMap& map,
                               const WeaponMetrics& metrics);

// Damage per shot above which a weapon counts as hard-hitting for its slot.
float damage_threshold(std::string_view slot_text);

}  // namespace hullscope::weapon
