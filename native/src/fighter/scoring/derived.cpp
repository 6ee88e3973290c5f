#include "fighter/scoring/derived.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/text/number.hpp"
#include "common/text/text.hpp"

namespace hullscope::fighter {
namespace {

// The distinct normalised aliases, in their first order: equal forms find nothing new.
std::vector<std::string> normalized_aliases(std::initializer_list<std::string_view> aliases) {
  std::vector<std::string> out;
  for (auto a : aliases) {
    std::string n = normalize_key(a);
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
  }
  return out;
}

// A map's keys normalised once, for the many alias lists searched in it.
struct KeyedMap {
  const TextMap& map;
  std::vector<std::string> keys;
  explicit KeyedMap(const TextMap& m) : map(m) {
    keys.reserve(m.size());
    for (const auto& [k, v] : m) keys.push_back(normalize_key(k));
  }
};

// Calls `visit(value)` for each matching entry, aliases outer and keys inner, until it
// answers true.
template <class Visit>
void walk_matches(const KeyedMap& keyed, std::initializer_list<std::string_view> aliases,
                  Visit&& visit) {
  for (const auto& alias : normalized_aliases(aliases)) {
    size_t i = 0;
    for (const auto& [k, v] : keyed.map) {
      if (keyed.keys[i++].ends_with(alias) && visit(v)) return;
    }
  }
}

// Aliases in order, and for each the map's keys in order: a key matches when its
// normalised form ends with the alias's. The first match whose trimmed value parses
// answers (even a non-finite or negative number); 0 when none does.
float number_by_alias(const KeyedMap& keyed, std::initializer_list<std::string_view> aliases) {
  float found = 0.0f;
  walk_matches(keyed, aliases, [&](const std::string& value) {
    auto n = common::parse_f32_number(common::trim_view(value));
    if (n) found = *n;
    return n.has_value();
  });
  return found;
}

// The same walk; the first match answers its trimmed value, whatever it holds.
std::string text_by_alias(const KeyedMap& keyed, std::initializer_list<std::string_view> aliases) {
  std::string found;
  walk_matches(keyed, aliases, [&](const std::string& value) {
    found = common::trim(value);
    return true;
  });
  return found;
}

// Finite and not negative, else 0.
float clean(float v) { return std::isfinite(v) && v >= 0.0f ? v : 0.0f; }

float stat(const KeyedMap& keyed, std::initializer_list<std::string_view> aliases) {
  return clean(number_by_alias(keyed, aliases));
}

}  // namespace

std::string normalize_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

std::string normalize_category(std::string_view text) {
  std::string key = common::icu_upper(common::trim_view(text));
  return key.empty() ? "DEFAULT" : key;
}

DerivedFighterStats derive_fighter_stats(const Fighter& f) {
  DerivedFighterStats d;
  d.role_key = normalize_category(f.role);
  d.role_desc = f.role_desc;
  d.formation = f.formation;
  d.op_cost = clean(f.op_cost);
  d.wing_size = std::max(static_cast<float>(f.num), 1.0f);
  d.refit_time = clean(f.refit_time);
  d.range = std::isfinite(f.range) ? std::clamp(f.range, 0.0f, 10000.0f) : 0.0f;
  d.tier = f.tier;
  d.attack_run_range =
      stat(KeyedMap(f.raw_csv), {"attack run range", "attackRunRange", "attack_run_range"});
  const KeyedMap ship(f.raw_ship);
  d.hitpoints = stat(ship, {"hitpoints", "hit points", "hitPoints", "hp"});
  d.armor = stat(ship, {"armorRating", "armor rating", "armor", "armorrating"});
  d.speed = stat(ship, {"topSpeed", "maxSpeed", "max speed", "speed"});
  d.acceleration = stat(ship, {"acceleration", "deceleration", "engineAcceleration"});
  d.turn_rate = stat(ship, {"maxTurnRate", "max turn rate", "turn rate", "maxAngularVelocity",
                            "turnAcceleration"});
  d.flux_capacity = stat(ship, {"fluxCapacity", "flux capacity"});
  d.flux_dissipation = stat(ship, {"fluxDissipation", "flux dissipation"});
  const std::string shield = text_by_alias(ship, {"shieldType", "shield type"});
  d.has_shield = !shield.empty() && common::icu_upper(shield) != "NONE";
  d.shield_efficiency = stat(ship, {"shieldEfficiency", "shield efficiency", "shield upkeep"});
  d.shield_arc = stat(ship, {"shieldArc", "shield arc"});
  return d;
}

}  // namespace hullscope::fighter
