/*
 * Turns the raw dimension values of sample weapons into multipliers that bring differently sized
 * quantities onto one scale. calibrate sorts the samples into three groupings at once, from narrow
 * to broad, and gives each full key the scales of the narrowest grouping that has enough members.
 * scales_for later reads that map for a single weapon, so calibrate has to run first. The groups
 * hold pointers into the caller's sample vector and exist only while calibrate runs; the returned
 * map owns its keys and scales.
 */
#include "weapon/scoring/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "common/log.hpp"
#include "common/score_dimensions.hpp"
#include "common/text/debug_form.hpp"
#include "common/text/numfmt.hpp"
#include "common/text/text.hpp"

namespace hullscope::weapon {
namespace {

using common::contains;
using common::quick_upper;

// Key of the middle grouping. The defaulted equality compares the same two fields that
// SlotMissileHash mixes, so equal keys hash alike; a field added here belongs in the hash as well.
struct SlotMissileKey {
  std::string slot;
  bool is_missile;
  bool operator==(const SlotMissileKey&) const = default;
};

struct SlotMissileHash {
  size_t operator()(const SlotMissileKey& k) const {
    return std::hash<std::string>{}(k.slot) * 31 + (k.is_missile ? 1 : 0);
  }
};

using Level2 = std::unordered_map<SlotMissileKey, std::vector<const CalibSample*>, SlotMissileHash>;
using Level1 = std::unordered_map<bool, std::vector<const CalibSample*>>;

// The 90th-percentile scales of a group of samples; a point-defence dimension counts only
// the point-defence members.
WeaponScales weapon_p90_scales(const std::vector<const CalibSample*>& samples) {
  WeaponScales sc{};
  for (size_t i = 0; i < sc.size(); ++i) {
    std::vector<float> values;
    values.reserve(samples.size());
    // A pd_only dimension may end up with no values at all when the group has no point-defence
    // member; the empty vector still goes to p90_scale.
    for (const CalibSample* s : samples)
      if (!kWeaponDimensions[i].pd_only || s->is_pd) values.push_back(s->raw[i]);
    sc[i] = common::p90_scale(std::move(values));
  }
  return sc;
}

// " dps=<scale> burst=..." for the dimensions the group calibration line shows.
std::string scale_labels(const WeaponScales& sc) {
  std::string out;
  for (size_t i = 0; i < sc.size(); ++i) {
    if (kWeaponDimensions[i].calib_label.empty()) continue;
    out += ' ';
    out += kWeaponDimensions[i].calib_label;
    out += '=';
    out += common::format_fixed(sc[i], 2);
  }
  return out;
}

// The scales of every group of a grouping, whatever its size.
template <class Grouping>
auto group_scales(const Grouping& groups) {
  std::unordered_map<typename Grouping::key_type, WeaponScales, typename Grouping::hasher> out;
  for (const auto& [key, samples] : groups) out.emplace(key, weapon_p90_scales(samples));
  return out;
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

size_t CalibKeyHash::operator()(const CalibKey& k) const {
  size_t h = std::hash<std::string>{}(k.slot);
  // The product is taken before the XOR, so the two strings play different roles and swapping slot
  // and damage type normally changes the hash.
  h = h * 1000003u ^ std::hash<std::string>{}(k.damage_type);
  return h * 31 + (k.is_missile ? 1 : 0);
}

namespace {

// `CalibKey { slot: "SMALL", is_missile: false, damage_type: "KINETIC" }`
std::string calib_key_debug(const CalibKey& key) {
  return "CalibKey { slot: " + common::debug_quote(key.slot) +
         ", is_missile: " + bool_text(key.is_missile) +
         ", damage_type: " + common::debug_quote(key.damage_type) + " }";
}

}  // namespace

bool is_excluded_weapon(const TextMap& raw_csv, std::string_view hints_text) {
  // The manufacturer is trimmed but compared with its case intact, while the hints are upper-cased
  // and searched for the word anywhere.
  if (auto it = raw_csv.find("tech/manufacturer"); it != raw_csv.end()) {
    auto maker = common::trim_view(it->second);
    if (maker == "Unknown" || maker == "Threat") return true;
  }
  return contains(quick_upper(hints_text), "SYSTEM");
}

CalibMap calibrate(const std::vector<CalibSample>& samples) {
  std::unordered_map<CalibKey, std::vector<const CalibSample*>, CalibKeyHash> level3;
  Level2 level2;
  Level1 level1;
  for (const CalibSample& s : samples) {
    level3[s.key].push_back(&s);
    level2[SlotMissileKey{s.key.slot, s.key.is_missile}].push_back(&s);
    level1[s.key.is_missile].push_back(&s);
  }
  // Computed once up front because several full keys can fall back to the same group. Every sample
  // enters all three groupings, so the at() lookups below always find their key.
  const auto keyed_stats = group_scales(level2);
  const auto category_stats = group_scales(level1);

  CalibMap calib;
  for (const auto& [key, members] : level3) {
    const size_t n = members.size();
    const SlotMissileKey l2key{key.slot, key.is_missile};
    const size_t n2 = level2.at(l2key).size();
    // Two SMALL KINETIC guns and one SMALL ENERGY gun give n of 2 and 1 but n2 of 3, so both keys
    // take the shared SMALL non-missile scales.
    if (n >= 3) {
      const WeaponScales sc = weapon_p90_scales(members);
      calib.insert_or_assign(key, sc);
      common::log_line("[calib] L3 (" + calib_key_debug(key) + ") n=" + std::to_string(n) +
                       scale_labels(sc));
    } else if (n2 >= 3) {
      calib.insert_or_assign(key, keyed_stats.at(l2key));
      common::log_line("[calib] L2-fallback (" + calib_key_debug(key) + ") → (" + key.slot + ", " +
                       bool_text(key.is_missile) + ") n=" + std::to_string(n2));
    } else {
      // The broadest group is used whatever its size, even with a single member.
      calib.insert_or_assign(key, category_stats.at(key.is_missile));
      common::log_line("[calib] L1-fallback (" + calib_key_debug(key) +
                       ") → missile=" + bool_text(key.is_missile));
    }
  }
  // emplace leaves an existing entry alone, so a key already calibrated is never overwritten here.
  for (const auto& [l2key, scales] : keyed_stats)
    calib.emplace(CalibKey{l2key.slot, l2key.is_missile, "_DEFAULT"}, scales);

  return calib;
}

WeaponScales scales_for(const CalibMap& calib, const CalibKey& key) {
  if (calib.empty()) return kUnitScales;
  auto it = calib.find(key);
  if (it == calib.end()) it = calib.find(CalibKey{key.slot, key.is_missile, "_DEFAULT"});
  return it != calib.end() ? it->second : kUnitScales;
}

}  // namespace hullscope::weapon
