/*
 * Turns a weapon's loosely named text columns into typed statistics and flags. build_field_map
 * merges the two raw maps into one list sorted by key, and number_of and text_of search it through
 * alias lists that tolerate case, blanks and slashes. build_weapon_metrics fills gaps from related
 * columns and has to run before build_weapon_flags, which reads the hints it stored. The closing
 * functions judge the finished values: exclusion from calibration, the damage limit per slot and
 * the comment text.
 */
#include "weapon/scoring/utils.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "common/number.hpp"
#include "common/text.hpp"

namespace hullscope::weapon {
namespace {

// NaN-dropping min/max: a NaN statistic never survives a clamp, so no loop or branch
// downstream sees one it cannot leave.
float fmax32(float a, float b) { return std::fmax(a, b); }
float fmin32(float a, float b) { return std::fmin(a, b); }

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass for
// ASCII.
bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string remove_slashes(std::string s) {
  std::erase(s, '/');
  return s;
}

// Holds both comparison forms ready, so matching an entry needs no new strings.
struct Alias {
  std::string lower;
  std::string lower_slashes;
};

// "Damage/Shot" gives "damage/shot" and "damageshot".
Alias make_alias(std::string_view name) {
  Alias a{lower_text(name), {}};
  a.lower_slashes = remove_slashes(a.lower);
  return a;
}

// k with every blank replaced by "_" equals a.
bool equal_blanks_as_underscores(std::string_view k, std::string_view a) {
  // Replacing a blank keeps the length, so unequal sizes settle it. Only k is changed: the key
  // "explosion radius" equals the alias "explosion_radius", but not the other way round.
  if (k.size() != a.size()) return false;
  for (size_t i = 0; i < k.size(); ++i)
    if ((k[i] == ' ' ? '_' : k[i]) != a[i]) return false;
  return true;
}

// k with every "/" removed equals `a_slashes` (a with every "/" removed).
bool equal_without_slashes(std::string_view k, std::string_view a_slashes) {
  // j counts the characters of a_slashes matched so far. The key "damage/shot" matches
  // "damageshot" with its slash skipped.
  size_t j = 0;
  for (char c : k) {
    if (c == '/') continue;
    if (j == a_slashes.size() || a_slashes[j] != c) return false;
    ++j;
  }
  // Characters left over mean that k was merely a beginning of the alias.
  return j == a_slashes.size();
}

// Entries are tried in key order, and the first that passes one of the three tests wins, even if a
// later one matches more exactly. The pointer is valid as long as map.entries is unchanged.
const WeaponFieldMap::Entry* first_match(const WeaponFieldMap& map, const Alias& a) {
  for (const auto& e : map.entries) {
    if (e.lower == a.lower || equal_blanks_as_underscores(e.lower, a.lower) ||
        equal_without_slashes(e.lower, a.lower_slashes))
      return &e;
  }
  return nullptr;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

using AliasList = std::vector<Alias>;

AliasList make_aliases(std::span<const std::string_view> names) {
  AliasList list;
  list.reserve(names.size());
  for (auto n : names) list.push_back(make_alias(n));
  return list;
}

AliasList make_aliases(std::initializer_list<std::string_view> names) {
  return make_aliases(std::span<const std::string_view>(names.begin(), names.size()));
}

// Aliases are tried in list order, and a value that is unreadable or 0 passes the search on:
// "damage/shot" = 0 with "damage per shot" = 50 gives 50. A result of 0 therefore means absent as
// well as zero.
float number_of(const WeaponFieldMap& map, const AliasList& aliases) {
  for (const Alias& a : aliases) {
    const auto* k = first_match(map, a);
    if (!k) continue;
    auto v = common::parse_f32_number(k->value);
    if (v && *v != 0.0f) return *v;
  }
  return 0.0f;
}

// A column that is present but empty gives an empty string, not nullopt, so callers that need
// content must test for it.
std::optional<std::string> text_of(const WeaponFieldMap& map, const Alias& alias) {
  const auto* k = first_match(map, alias);
  if (!k) return std::nullopt;
  return std::string(k->value);
}

// The alias lists of the statistics, lower-cased once per process.
struct StatAliases {
  // The order within each list below is the order of preference in number_of.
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
  // Tried in this order for the log label; the first with non-blank text is used.
  Alias labels[4] = {make_alias("id"), make_alias("weapon id"), make_alias("name"),
                     make_alias("display name")};
};

// A function-local static is initialised once even when several threads arrive together, and
// afterwards the lists are only read.
const StatAliases& stat_aliases() {
  static const StatAliases aliases;
  return aliases;
}

}  // namespace

// Plain ASCII is handled byte by byte; other text goes to the common conversion, since its letters
// may span several bytes.
std::string upper_text(std::string_view s) {
  if (!is_ascii(s)) return common::to_upper(s);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_text(std::string_view s) {
  return is_ascii(s) ? common::ascii_lower(s) : common::to_lower(s);
}

// Converting an out-of-range float to an integer is undefined, so the limits are tested first.
// 2147483648 is used because the largest int32_t, one less, has no exact float.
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
  // The keep-last merge of the stably sorted pairs of collect_field_pairs: both maps are
  // already sorted, and on an equal key the raw_wpn pair is the later one.
  WeaponFieldMap map;
  map.entries.reserve(weapon.raw_csv.size() + weapon.raw_wpn.size());
  auto add = [&](const std::string& k, const std::string& v) {
    // The lower-cased key is stored once here, so the alias searches need not convert it again.
    map.entries.push_back({k, v, lower_text(k)});
  };
  auto c = weapon.raw_csv.begin();
  auto w = weapon.raw_wpn.begin();
  while (c != weapon.raw_csv.end() || w != weapon.raw_wpn.end()) {
    // The smaller key goes first, which keeps the list sorted for find. With ammo = 5 and range =
    // 700 in raw_csv and range = 800 in raw_wpn, the result is ammo 5, range 800.
    if (w == weapon.raw_wpn.end() || (c != weapon.raw_csv.end() && c->first < w->first)) {
      add(c->first, c->second);
      ++c;
    } else {
      if (c != weapon.raw_csv.end() && c->first == w->first) ++c;
      add(w->first, w->second);
      ++w;
    }
  }
  return map;
}

// An exact, case-sensitive binary search without aliases. It relies on entries being sorted by
// key, as build_field_map leaves them.
std::optional<std::string_view> WeaponFieldMap::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return std::nullopt;
  return it->value;
}

// Converts the aliases on every call; the fixed statistics use the stored lists of stat_aliases
// instead.
float column_number(const WeaponFieldMap& map, std::span<const std::string_view> aliases) {
  return number_of(map, make_aliases(aliases));
}

float column_number(const WeaponFieldMap& map, std::initializer_list<std::string_view> aliases) {
  return number_of(map, make_aliases(aliases));
}

std::optional<std::string> column_text(const WeaponFieldMap& map, std::string_view name) {
  return text_of(map, make_alias(name));
}

WeaponMetrics build_weapon_metrics(const Weapon& weapon, const WeaponFieldMap& map) {
  const StatAliases& a = stat_aliases();
  WeaponMetrics m;
  // The weapon's own damage type takes precedence over the column unless it is missing or blank.
  if (weapon.damage_type && !common::trim_view(*weapon.damage_type).empty()) {
    m.damage_type_text = upper_text(*weapon.damage_type);
  } else if (auto t = text_of(map, a.damage_type)) {
    m.damage_type_text = upper_text(*t);
  }
  if (auto h = text_of(map, a.hints)) m.hints_text = std::move(*h);

  const float d0 = number_of(map, a.damage_per_shot);
  const float dps0 = number_of(map, a.damage_per_second);
  const float burst_delay = number_of(map, a.burst_delay);
  const float burst_size = number_of(map, a.burst_size);
  const float chargeup = number_of(map, a.chargeup);
  const float chargedown = number_of(map, a.chargedown);
  const float refire = number_of(map, a.refire_delay);

  float r = number_of(map, a.rate_of_fire);
  // 120 becomes 2, while exactly 60 is kept as 60 per second.
  if (r > 60.0f) r = r / 60.0f;  // shots per minute
  // Without a usable rate, the first available source decides. A burst delay of 0.25 gives 4; 200
  // damage per second at 50 per shot gives about 4; a burst of 3 over a charge and refire cycle of
  // 2 seconds gives 1.5.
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

  // Needs the final rate: 200 damage per second at 4 shots per second gives 50 per shot.
  if (d0 > 0.0f)
    m.damage_per_shot = d0;
  else
    m.damage_per_shot = dps0 > 0.0f ? dps0 / fmax32(r, 0.1f) : 0.0f;

  float e0 = number_of(map, a.energy_per_shot);
  if (e0 <= 0.0f) {
    const float eps = number_of(map, a.energy_per_second);
    if (eps > 0.0f) e0 = eps / fmax32(r, 0.1f);
  }
  // The floor means that a weapon without energy columns reads 0.1 instead of 0.
  m.energy_per_shot = fmax32(e0, 0.1f);

  m.burst_size = fmax32(burst_size, 1.0f);
  m.burst_delay = burst_delay;
  m.chargeup = chargeup;
  m.chargedown = chargedown;
  m.refire_delay = refire;
  const float range = number_of(map, a.range);
  m.weapon_range = range <= 0.0f ? 600.0f : range;  // a NaN range stays NaN
  m.projectile_speed = number_of(map, a.projectile_speed);
  m.min_spread = number_of(map, a.min_spread);
  const float max_spread = number_of(map, a.max_spread);
  m.spread_per_shot = number_of(map, a.spread_per_shot);
  m.spread_decay = number_of(map, a.spread_decay);
  m.turn_rate = number_of(map, a.turn_rate);
  m.emp_per_shot = number_of(map, a.emp_per_shot);
  m.ammo = number_of(map, a.ammo);
  m.reload_size = fmax32(number_of(map, a.reload_size), 1.0f);
  m.reload_time = number_of(map, a.reload_time);
  m.ordnance_cost = number_of(map, a.ordnance_cost);
  m.aoe_radius = number_of(map, a.aoe_radius);
  m.projectile_hitpoints = number_of(map, a.projectile_hitpoints);

  // Words map to fixed percentages and other text is read as a number; whatever fails to parse
  // stays 0 and is estimated below.
  float acc = 0.0f;
  if (auto t = text_of(map, a.accuracy)) {
    const std::string word = upper_text(common::trim_view(*t));
    if (word == "LOW")
      acc = 55.0f;
    else if (word == "HIGH")
      acc = 90.0f;
    else if (word == "MEDIUM" || word == "AVERAGE")
      acc = 70.0f;
    else
      acc = common::parse_f32_number(word).value_or(0.0f);
  }
  // Written as a negation so that NaN is estimated too. With a positive max spread, a min spread
  // of 5 gives 75 and one of 18 is raised to 20; without it, a projectile speed of 400 gives 50
  // and 1000 is capped at 95.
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
  const StatAliases& a = stat_aliases();
  WeaponFlags f;
  if (weapon.slot_size) f.slot_text = upper_text(*weapon.slot_size);
  // MEDIUM, an absent size and unknown texts all end as Other.
  f.slot_class = f.slot_text == "SMALL"   ? SlotClass::Small
                 : f.slot_text == "LARGE" ? SlotClass::Large
                                          : SlotClass::Other;
  // specClass has to equal "beam" apart from case; otherwise renderHints is searched for the word
  // anywhere in its text.
  auto spec_class = text_of(map, a.spec_class);
  if (spec_class && lower_text(*spec_class) == "beam") {
    f.is_beam = true;
  } else if (auto hints = text_of(map, a.render_hints)) {
    f.is_beam = contains(upper_text(*hints), "BEAM");
  }
  const std::string hints = upper_text(metrics.hints_text);
  f.is_pd = contains(hints, "PD") || contains(hints, "POINT_DEFENSE");
  f.is_missile = weapon.weapon_type && contains(upper_text(*weapon.weapon_type), "MISSILE");
  f.is_vanilla = lower_text(weapon.source) == "vanilla";
  for (const Alias& label : a.labels) {
    auto t = text_of(map, label);
    if (t && !common::trim_view(*t).empty()) {
      f.weapon_label = std::move(*t);
      break;
    }
  }
  // With no usable label, the source and slot size stand in, such as "vanilla:SMALL".
  if (f.weapon_label.empty()) f.weapon_label = weapon.source + ":" + weapon.slot_size.value_or("");
  return f;
}

// The maker must match exactly after trimming, including case, while SYSTEM may appear anywhere in
// the hints in either case.
bool is_excluded_weapon(const TextMap& raw_csv, std::string_view hints_text) {
  if (auto it = raw_csv.find("tech/manufacturer"); it != raw_csv.end()) {
    auto maker = common::trim_view(it->second);
    if (maker == "Unknown" || maker == "Threat") return true;
  }
  return contains(upper_text(hints_text), "SYSTEM");
}

// Compares upper-case text, as in slot_text; a lower-case "small" would get the general 700.
float damage_threshold(std::string_view slot_text) {
  if (slot_text == "SMALL") return 300.0f;
  if (slot_text == "LARGE") return 1200.0f;
  return 700.0f;
}

std::string build_weapon_comment(float total, float burst_score, const WeaponMetrics& metrics,
                                 std::string_view slot_text) {
  std::string c;
  // The bands are strict, so a total of exactly 85 falls into the one below.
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
  // Both conditions must hold, and the limit depends on the slot: 400 HIGH_EXPLOSIVE damage earns
  // the remark in a SMALL slot but not in a LARGE one.
  if (metrics.damage_per_shot > damage_threshold(slot_text) &&
      contains(metrics.damage_type_text, "HIGH_EXPLOSIVE"))
    c += " 破甲出色。";
  if (metrics.chargeup > 1.0f) c += " 预热较长，AI不友好。";
  return c;
}

}  // namespace hullscope::weapon
