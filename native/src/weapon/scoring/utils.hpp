#pragma once
// How the scorer reads a weapon: statistics by loose name from its two raw maps, with
// fallbacks, plus the per-weapon flags and texts, the calibration exclusion and the
// one-line comment.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weapon/models.hpp"

namespace hullscope::weapon {

// The keep-last merge of `raw_csv` then `raw_wpn`, ordered by key (byte order): a key in
// both holds its raw_wpn value. Each entry also keeps its key lower-cased, so that the
// many lookups of one weapon lower-case every key only once. Keys and values view the
// weapon's own maps: the weapon must outlive its field map and keep its maps unchanged.
struct WeaponFieldMap {
  struct Entry {
    std::string_view key;
    std::string_view value;
    std::string lower;  // the key lower-cased
  };
  std::vector<Entry> entries;

  // The value of exactly `key`, if present.
  std::optional<std::string_view> find(std::string_view key) const;
};

// The weapon's (key, value) pairs, those of `raw_csv` first.
std::vector<std::pair<std::string, std::string>> collect_field_pairs(const Weapon& weapon);
WeaponFieldMap build_field_map(const Weapon& weapon);
WeaponFieldMap build_field_map(const Weapon&& weapon) = delete;  // it would dangle

// For each alias in turn: the first key that matches it; a value that parses as a
// non-zero float (NaN counts as non-zero) is the answer, anything else moves on to the
// next alias. 0 when no alias gives a value.
float column_number(const WeaponFieldMap& map, std::span<const std::string_view> aliases);
float column_number(const WeaponFieldMap& map, std::initializer_list<std::string_view> aliases);
// The untrimmed value of the first key that matches `name`.
std::optional<std::string> column_text(const WeaponFieldMap& map, std::string_view name);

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

// Base-game weapons left out of calibration: manufacturer "Unknown"/"Threat", or hints
// naming SYSTEM.
bool is_excluded_weapon(const TextMap& raw_csv, std::string_view hints_text);

// Damage per shot above which a weapon counts as hard-hitting for its slot.
float damage_threshold(std::string_view slot_text);

// The grade of the unrounded total plus the burst, high-explosive and charge-up remarks.
std::string build_weapon_comment(float total, float burst_score, const WeaponMetrics& metrics,
                                 std::string_view slot_text);

// The full Unicode case mappings of the whole text (common::to_upper/to_lower), with a
// short cut for ASCII text, whose full mapping is the plain one.
std::string upper_text(std::string_view s);
std::string lower_text(std::string_view s);

// Float -> int32 without undefined behaviour: NaN gives 0, the rest is clamped.
int32_t saturating_i32(float v);

}  // namespace hullscope::weapon
