/*
 * Reads a weapon's loosely named statistics into typed metrics and flags, filling gaps from
 * related values. build_weapon_metrics runs its readers in a fixed order because later steps use
 * fields set by earlier ones: the rate needs the delays, damage and energy need the rate, and
 * accuracy needs spread and speed. build_weapon_flags then takes the finished metrics for the
 * hints. All lookups share one alias table, created on first use and constant afterwards.
 */
#include "weapon/scoring/metrics.hpp"

#include "common/text/float32.hpp"
#include "common/text/number.hpp"
#include "common/text/text.hpp"

namespace hullscope::weapon {
namespace {

using common::contains;
using common::fmax32;
using common::fmin32;
using common::quick_lower;
using common::quick_upper;

// The alias lists of the statistics, lower-cased once per process.
struct StatAliases {
  // Order inside a list is priority: a later name is consulted only when the earlier ones give no
  // non-zero number.
  AliasList damage_per_shot = make_aliases({"damage/shot", "damage per shot"});
  AliasList damage_per_second = make_aliases({"damage/second", "dps"});
  AliasList burst_delay = make_aliases({"burst delay"});
  AliasList burst_size = make_aliases({"burst size"});
  AliasList rate_of_fire = make_aliases({"rof", "rate of fire", "shots/min"});
  AliasList chargeup = make_aliases({"chargeup"});
  AliasList chargedown = make_aliases({"chargedown"});
  AliasList refire_delay = make_aliases({"refire delay"});
  AliasList energy_per_shot =
      make_aliases({"energy/shot", "flux/shot", "energy per shot", "flux per shot"});
  AliasList energy_per_second = make_aliases({"energy/second", "flux/second"});
  AliasList range = make_aliases({"range"});
  AliasList projectile_speed = make_aliases({"proj speed", "projectile speed"});
  AliasList projectile_hitpoints = make_aliases({"proj hitpoints"});
  AliasList min_spread = make_aliases({"min spread"});
  AliasList max_spread = make_aliases({"max spread"});
  AliasList spread_per_shot = make_aliases({"spread per shot"});
  AliasList spread_decay = make_aliases({"spread decay/sec", "spread decay"});
  AliasList turn_rate = make_aliases({"turn rate", "turret turn rate"});
  AliasList emp_per_shot = make_aliases({"emp", "emp/shot", "emp per shot"});
  AliasList ammo = make_aliases({"ammo"});
  AliasList reload_size = make_aliases({"reload size"});
  AliasList reload_time = make_aliases({"reload time"});
  AliasList ordnance_cost = make_aliases({"op", "OPs", "ordnance points", "op cost"});
  AliasList aoe_radius = make_aliases(
      {"aoe radius", "explode radius", "explosion radius", "explosionradius", "explosion_radius"});
  Alias accuracy = make_alias("accuracy");
  Alias damage_type = make_alias("damage type");
  Alias hints = make_alias("hints");
  Alias spec_class = make_alias("specClass");
  Alias render_hints = make_alias("renderHints");
  Alias labels[4] = {make_alias("id"), make_alias("weapon id"), make_alias("name"),
                     make_alias("display name")};
};

const StatAliases& stat_aliases() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together.
  static const StatAliases aliases;
  return aliases;
}

// The damage type (the record's own, else the table's) and the hints.
void read_texts(const Weapon& weapon, const WeaponFieldMap& map, WeaponMetrics& m) {
  const StatAliases& a = stat_aliases();
  // A blank damage type on the record counts as missing. Both sources are upper-cased because the
  // scoring code searches for upper-case names.
  if (weapon.damage_type && !common::trim_view(*weapon.damage_type).empty()) {
    m.damage_type_text = quick_upper(*weapon.damage_type);
  } else if (auto t = text_of(map, a.damage_type)) {
    m.damage_type_text = quick_upper(*t);
  }
  if (auto h = text_of(map, a.hints)) m.hints_text = std::move(*h);
}

// Shots per second: the table's rate (per minute above 60), else from the burst delay, the
// damage per second or the firing cycle already in `m`.
float rate_of_fire(float table_rate, float d0, float dps0, const WeaponMetrics& m) {
  float r = table_rate;
  // 90 becomes 1.5 shots per second, while exactly 60 is left as it is.
  if (r > 60.0f) r = r / 60.0f;  // shots per minute
  if (!(r <= 0.0f)) return r;    // a NaN rate stays NaN
  if (m.burst_delay > 0.0f) return 1.0f / m.burst_delay;
  // 200 damage per second at 50 per shot gives about 4 shots per second. With no damage per shot
  // known, 10 is assumed, and read_firing then divides by that same rate.
  if (dps0 > 0.0f) return d0 > 0.0f ? fmax32(dps0 / (d0 + 0.000001f), 0.1f) : 10.0f;
  if (m.chargeup > 0.0f || m.chargedown > 0.0f || m.refire_delay > 0.0f) {
    // Shots per burst over the length of the cycle: a burst of 3 with a 1 s charge-up and a 0.5 s
    // refire delay gives 3 / 1.5 = 2.
    const float b = m.burst_size;
    return b / fmax32(m.chargeup + m.burst_delay * fmax32(b - 1.0f, 0.0f) + m.chargedown +
                          m.refire_delay,
                      0.1f);
  }
  return 1.0f;
}

// The firing cycle: burst and delays, rate of fire, damage and energy per shot.
void read_firing(const WeaponFieldMap& map, WeaponMetrics& m) {
  const StatAliases& a = stat_aliases();
  // The burst and delay fields must be set before rate_of_fire is called, since it reads them from
  // m.
  m.burst_size = fmax32(number_of(map, a.burst_size), 1.0f);
  m.burst_delay = number_of(map, a.burst_delay);
  m.chargeup = number_of(map, a.chargeup);
  m.chargedown = number_of(map, a.chargedown);
  m.refire_delay = number_of(map, a.refire_delay);

  const float d0 = number_of(map, a.damage_per_shot);
  const float dps0 = number_of(map, a.damage_per_second);
  const float r = rate_of_fire(number_of(map, a.rate_of_fire), d0, dps0, m);
  m.rate_of_fire = r;

  // Damage given only per second is split by the rate: 200 at the assumed rate of 10 becomes 20
  // per shot, so rate times damage gives 200 again.
  if (d0 > 0.0f)
    m.damage_per_shot = d0;
  else
    m.damage_per_shot = dps0 > 0.0f ? dps0 / fmax32(r, 0.1f) : 0.0f;

  float e0 = number_of(map, a.energy_per_shot);
  if (e0 <= 0.0f) {
    const float eps = number_of(map, a.energy_per_second);
    if (eps > 0.0f) e0 = eps / fmax32(r, 0.1f);
  }
  // Energy per shot never drops below 0.1, so dividing by it stays defined even for weapons that
  // list no flux.
  m.energy_per_shot = fmax32(e0, 0.1f);
}

// The statistics read as they stand (a few with a floor or a fallback).
void read_plain_stats(const WeaponFieldMap& map, WeaponMetrics& m) {
  const StatAliases& a = stat_aliases();
  const float range = number_of(map, a.range);
  // A missing, zero or negative range becomes 600.
  m.weapon_range = range <= 0.0f ? 600.0f : range;  // a NaN range stays NaN
  m.projectile_speed = number_of(map, a.projectile_speed);
  m.min_spread = number_of(map, a.min_spread);
  m.spread_per_shot = number_of(map, a.spread_per_shot);
  m.spread_decay = number_of(map, a.spread_decay);
  m.turn_rate = number_of(map, a.turn_rate);
  m.emp_per_shot = number_of(map, a.emp_per_shot);
  m.ammo = number_of(map, a.ammo);
  // sustained_rates divides the ammo by this value, so the floor of 1 prevents a division by zero.
  m.reload_size = fmax32(number_of(map, a.reload_size), 1.0f);
  m.reload_time = number_of(map, a.reload_time);
  m.ordnance_cost = number_of(map, a.ordnance_cost);
  m.aoe_radius = number_of(map, a.aoe_radius);
  m.projectile_hitpoints = number_of(map, a.projectile_hitpoints);
}

// Accuracy in percent: the table's word or number, else from the spread or the projectile
// speed. Needs the min spread and projectile speed already read.
float accuracy_of(const WeaponFieldMap& map, const WeaponMetrics& m) {
  const StatAliases& a = stat_aliases();
  float acc = 0.0f;
  // A word outside the known ones is parsed as a number; if that fails, accuracy stays 0 and the
  // fallbacks below decide.
  if (auto t = text_of(map, a.accuracy)) {
    const std::string word = quick_upper(common::trim_view(*t));
    if (word == "LOW")
      acc = 55.0f;
    else if (word == "HIGH")
      acc = 90.0f;
    else if (word == "MEDIUM" || word == "AVERAGE")
      acc = 70.0f;
    else
      acc = common::parse_f32_number(word).value_or(0.0f);
  }
  // In the fallbacks, a min spread of 5 gives (1 - 0.25) * 100 = 75, and a speed of 400 gives 50.
  // Both are limited to at most 95; with neither spread nor speed the result is 50.
  if (acc > 0.0f) return acc;
  // The test is on max spread while the value comes from min spread, as the game's
  // scores were calibrated with.
  if (number_of(map, a.max_spread) > 0.0f)
    return fmin32(95.0f, fmax32(20.0f, (1.0f - m.min_spread / 20.0f) * 100.0f));
  if (m.projectile_speed > 0.0f)
    return fmin32(95.0f,
                  fmax32(20.0f, fmin32(1.0f, fmax32(0.3f, m.projectile_speed / 800.0f)) * 100.0f));
  return 50.0f;
}

}  // namespace

WeaponMetrics build_weapon_metrics(const Weapon& weapon, const WeaponFieldMap& map) {
  WeaponMetrics m;
  read_texts(weapon, map, m);
  read_firing(map, m);
  read_plain_stats(map, m);
  // Comes last because it uses the min spread and projectile speed that read_plain_stats has just
  // stored.
  m.accuracy = accuracy_of(map, m);
  return m;
}

WeaponFlags build_weapon_flags(const Weapon& weapon, const WeaponFieldMap& map,
                               const WeaponMetrics& metrics) {
  const StatAliases& a = stat_aliases();
  WeaponFlags f;
  if (weapon.slot_size) f.slot_text = quick_upper(*weapon.slot_size);
  // A missing or unrecognised slot size falls into Other, which the scoring treats with its middle
  // reference values.
  f.slot_class = f.slot_text == "SMALL"   ? SlotClass::Small
                 : f.slot_text == "LARGE" ? SlotClass::Large
                                          : SlotClass::Other;
  auto spec_class = text_of(map, a.spec_class);
  // A specClass that is present but not "beam" does not settle the matter: the render hints are
  // still searched.
  if (spec_class && quick_lower(*spec_class) == "beam") {
    f.is_beam = true;
  } else if (auto hints = text_of(map, a.render_hints)) {
    f.is_beam = contains(quick_upper(*hints), "BEAM");
  }
  const std::string hints = quick_upper(metrics.hints_text);
  f.is_pd = contains(hints, "PD") || contains(hints, "POINT_DEFENSE");
  // The presence test comes first, so a weapon without a type is simply no missile and the empty
  // optional is not dereferenced.
  f.is_missile = weapon.weapon_type && contains(quick_upper(*weapon.weapon_type), "MISSILE");
  f.is_vanilla = quick_lower(weapon.source) == "vanilla";
  // The first label with visible text wins, from id to display name, and is kept untrimmed.
  // Without one, the source and slot size identify the weapon in the logs.
  for (const Alias& label : a.labels) {
    auto t = text_of(map, label);
    if (t && !common::trim_view(*t).empty()) {
      f.weapon_label = std::move(*t);
      break;
    }
  }
  if (f.weapon_label.empty()) f.weapon_label = weapon.source + ":" + weapon.slot_size.value_or("");
  return f;
}

float damage_threshold(std::string_view slot_text) {
  // The match is exact, so the slot must already be upper-cased, as in WeaponFlags::slot_text;
  // anything else gets the middle threshold.
  if (slot_text == "SMALL") return 300.0f;
  if (slot_text == "LARGE") return 1200.0f;
  return 700.0f;
}

}  // namespace hullscope::weapon
