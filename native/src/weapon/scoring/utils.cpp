#include "weapon/scoring/utils.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number.hpp"
#include "common/text.hpp"

namespace hullscope::weapon {
namespace {

using common::to_lower;
using common::to_upper;

// NaN-dropping min/max: a NaN statistic never survives a clamp, so no loop or branch
// downstream sees one it cannot leave.
float fmax32(float a, float b) { return std::fmax(a, b); }
float fmin32(float a, float b) { return std::fmin(a, b); }

std::string replace_blanks(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

std::string remove_slashes(std::string s) {
  std::erase(s, '/');
  return s;
}

struct Alias {
  std::string lower;
  std::string lower_slashes;
};

Alias make_alias(std::string_view name) {
  Alias a{to_lower(name), {}};
  a.lower_slashes = remove_slashes(a.lower);
  return a;
}

const WeaponFieldMap::Key* first_match(const WeaponFieldMap& map, const Alias& a) {
  for (const auto& k : map.keys) {
    if (k.lower == a.lower || k.lower_blanks == a.lower || k.lower_slashes == a.lower_slashes)
      return &k;
  }
  return nullptr;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

int32_t saturating_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::vector<std::pair<std::string, std::string>> collect_field_pairs(const Weapon& weapon) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(weapon.raw_csv.size() + weapon.raw_wpn.size());
  for (const auto& kv : weapon.raw_csv) pairs.emplace_back(kv);
  for (const auto& kv : weapon.raw_wpn) pairs.emplace_back(kv);
  return pairs;
}

WeaponFieldMap build_field_map(const Weapon& weapon) {
  auto pairs = collect_field_pairs(weapon);
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  WeaponFieldMap map;
  // Keep the last of each run of equal keys: raw_wpn wins over raw_csv.
  for (auto& [k, v] : pairs) map.entries.insert_or_assign(std::move(k), std::move(v));
  map.keys.reserve(map.entries.size());
  for (const auto& [k, v] : map.entries) {
    WeaponFieldMap::Key key{to_lower(k), {}, {}, &v};
    key.lower_blanks = replace_blanks(key.lower);
    key.lower_slashes = remove_slashes(key.lower);
    map.keys.push_back(std::move(key));
  }
  return map;
}

float column_number(const WeaponFieldMap& map, std::span<const std::string_view> aliases) {
  for (std::string_view name : aliases) {
    const auto* k = first_match(map, make_alias(name));
    if (!k) continue;
    auto v = common::parse_f32_number(*k->value);
    if (v && *v != 0.0f) return *v;
  }
  return 0.0f;
}

float column_number(const WeaponFieldMap& map, std::initializer_list<std::string_view> aliases) {
  return column_number(map, std::span<const std::string_view>(aliases.begin(), aliases.size()));
}

std::optional<std::string> column_text(const WeaponFieldMap& map, std::string_view name) {
  const auto* k = first_match(map, make_alias(name));
  if (!k) return std::nullopt;
  return *k->value;
}

WeaponMetrics build_weapon_metrics(const Weapon& weapon, const WeaponFieldMap& map) {
  WeaponMetrics m;
  if (weapon.damage_type && !common::trim_view(*weapon.damage_type).empty()) {
    m.damage_type_text = to_upper(*weapon.damage_type);
  } else if (auto t = column_text(map, "damage type")) {
    m.damage_type_text = to_upper(*t);
  }
  if (auto h = column_text(map, "hints")) m.hints_text = std::move(*h);

  const float d0 = column_number(map, {"damage/shot", "damage per shot"});
  const float dps0 = column_number(map, {"damage/second", "dps"});
  const float burst_delay = column_number(map, {"burst delay"});
  const float burst_size = column_number(map, {"burst size"});
  const float chargeup = column_number(map, {"chargeup"});
  const float chargedown = column_number(map, {"chargedown"});
  const float refire = column_number(map, {"refire delay"});

  float r = column_number(map, {"rof", "rate of fire", "shots/min"});
  if (r > 60.0f) r = r / 60.0f;  // shots per minute
  if (r <= 0.0f) {
    if (burst_delay > 0.0f) {
      r = 1.0f / burst_delay;
    } else if (dps0 > 0.0f) {
      r = d0 > 0.0f ? fmax32(dps0 / (d0 + 0.000001f), 0.1f) : 10.0f;
    } else if (chargeup > 0.0f || chargedown > 0.0f || refire > 0.0f) {
      const float b = fmax32(burst_size, 1.0f);
      r = b / fmax32(chargeup + burst_delay * fmax32(b - 1.0f, 0.0f) + chargedown + refire, 0.1f);
    } else {
      r = 1.0f;
    }
  }
  m.rate_of_fire = r;

  if (d0 > 0.0f)
    m.damage_per_shot = d0;
  else
    m.damage_per_shot = dps0 > 0.0f ? dps0 / fmax32(r, 0.1f) : 0.0f;

  float e0 = column_number(map, {"energy/shot", "flux/shot", "energy per shot", "flux per shot"});
  if (e0 <= 0.0f) {
    const float eps = column_number(map, {"energy/second", "flux/second"});
    if (eps > 0.0f) e0 = eps / fmax32(r, 0.1f);
  }
  m.energy_per_shot = fmax32(e0, 0.1f);

  m.burst_size = fmax32(burst_size, 1.0f);
  m.burst_delay = burst_delay;
  m.chargeup = chargeup;
  m.chargedown = chargedown;
  m.refire_delay = refire;
  const float range = column_number(map, {"range"});
  m.weapon_range = range <= 0.0f ? 600.0f : range;  // a NaN range stays NaN
  m.projectile_speed = column_number(map, {"proj speed", "projectile speed"});
  m.min_spread = column_number(map, {"min spread"});
  const float max_spread = column_number(map, {"max spread"});
  m.spread_per_shot = column_number(map, {"spread per shot"});
  m.spread_decay = column_number(map, {"spread decay/sec", "spread decay"});
  m.turn_rate = column_number(map, {"turn rate", "turret turn rate"});
  m.emp_per_shot = column_number(map, {"emp", "emp/shot", "emp per shot"});
  m.ammo = column_number(map, {"ammo"});
  m.reload_size = fmax32(column_number(map, {"reload size"}), 1.0f);
  m.reload_time = column_number(map, {"reload time"});
  m.ordnance_cost = column_number(map, {"op", "OPs", "ordnance points", "op cost"});
  m.aoe_radius = column_number(
      map, {"aoe radius", "explode radius", "explosion radius", "explosionradius", "explosion_radius"});
  m.projectile_hitpoints = column_number(map, {"proj hitpoints"});

  float acc = 0.0f;
  if (auto t = column_text(map, "accuracy")) {
    const std::string word = to_upper(common::trim_view(*t));
    if (word == "LOW")
      acc = 55.0f;
    else if (word == "HIGH")
      acc = 90.0f;
    else if (word == "MEDIUM" || word == "AVERAGE")
      acc = 70.0f;
    else
      acc = common::parse_f32_number(word).value_or(0.0f);
  }
  if (!(acc > 0.0f)) {
    // The test is on max spread while the value comes from min spread, as the game's
    // scores were calibrated with.
    if (max_spread > 0.0f)
      acc = fmin32(95.0f, fmax32(20.0f, (1.0f - m.min_spread / 20.0f) * 100.0f));
    else if (m.projectile_speed > 0.0f)
      acc = fmin32(95.0f,
                   fmax32(20.0f, fmin32(1.0f, fmax32(0.3f, m.projectile_speed / 800.0f)) * 100.0f));
    else
      acc = 50.0f;
  }
  m.accuracy = acc;
  return m;
}

WeaponFlags build_weapon_flags(const Weapon& weapon, const WeaponFieldMap& map,
                               const WeaponMetrics& metrics) {
  WeaponFlags f;
  if (weapon.slot_size) f.slot_text = to_upper(*weapon.slot_size);
  f.slot_class = f.slot_text == "SMALL"   ? SlotClass::Small
                 : f.slot_text == "LARGE" ? SlotClass::Large
                                          : SlotClass::Other;
  auto spec = column_text(map, "specClass");
  if (spec && to_lower(*spec) == "beam") {
    f.is_beam = true;
  } else if (auto hints = column_text(map, "renderHints")) {
    f.is_beam = contains(to_upper(*hints), "BEAM");
  }
  const std::string hints = to_upper(metrics.hints_text);
  f.is_pd = contains(hints, "PD") || contains(hints, "POINT_DEFENSE");
  f.is_missile = weapon.weapon_type && contains(to_upper(*weapon.weapon_type), "MISSILE");
  f.is_vanilla = to_lower(weapon.source) == "vanilla";
  for (std::string_view name : {"id", "weapon id", "name", "display name"}) {
    auto t = column_text(map, name);
    if (t && !common::trim_view(*t).empty()) {
      f.weapon_label = std::move(*t);
      break;
    }
  }
  if (f.weapon_label.empty()) f.weapon_label = weapon.source + ":" + weapon.slot_size.value_or("");
  return f;
}

bool is_excluded_weapon(const TextMap& raw_csv, std::string_view hints_text) {
  if (auto it = raw_csv.find("tech/manufacturer"); it != raw_csv.end()) {
    auto maker = common::trim_view(it->second);
    if (maker == "Unknown" || maker == "Threat") return true;
  }
  return contains(to_upper(hints_text), "SYSTEM");
}

float damage_threshold(std::string_view slot_text) {
  if (slot_text == "SMALL") return 300.0f;
  if (slot_text == "LARGE") return 1200.0f;
  return 700.0f;
}

std::string build_weapon_comment(float total, float burst_score, const WeaponMetrics& metrics,
                                 std::string_view slot_text) {
  std::string c;
  if (total > 120.0f)
    c = "超纲强度，需重点关注数值。";
  else if (total > 85.0f)
    c = "顶级武器，推荐主力使用。";
  else if (total > 70.0f)
    c = "优秀武器，适合主力输出。";
  else if (total > 50.0f)
    c = "中等强度，可作辅助。";
  else
    c = "较弱，偏向特定场景。";
  if (burst_score > 100.0f) c += " 爆发极高。";
  if (metrics.damage_per_shot > damage_threshold(slot_text) &&
      contains(metrics.damage_type_text, "HIGH_EXPLOSIVE"))
    c += " 破甲出色。";
  if (metrics.chargeup > 1.0f) c += " 预热较长，AI不友好。";
  return c;
}

}  // namespace hullscope::weapon
