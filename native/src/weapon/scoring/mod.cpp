/*
 * Scores weapons in two passes with a calibration step between them. Pass 1 moves each weapon into
 * an entry and derives its weights row, metrics, flags, raw values and group key there. Base-game
 * entries then supply samples, grouped by slot, missile flag and damage type with two coarser
 * fallbacks, and the groups yield scales that bring their strong weapons to about 100. Pass 2
 * needs those scales complete before it turns raw values into scores and a weighted total and
 * moves the weapon into the result.
 */
#include "weapon/scoring/mod.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "common/debug_form.hpp"
#include "common/log.hpp"
#include "common/parallel.hpp"
#include "common/numfmt.hpp"
#include "common/text.hpp"

namespace hullscope::weapon {
namespace {

// Carries one weapon from pass 1 to pass 2. The weapon is moved in first and moved out with the
// result, so nothing may read it after that.
struct ScoringEntry {
  Weapon weapon;
  WeaponMetrics metrics;
  WeaponFlags flags;
  CalibKey key;
  Weights weights;
  RawDimensions raw;
};

// The middle grouping level: a CalibKey without its damage type.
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

// The scales of every group of a grouping, whatever its size.
template <class Grouping>
auto group_scales(const Grouping& groups) {
  std::unordered_map<typename Grouping::key_type, WeaponScales, typename Grouping::hasher> out;
  for (const auto& [key, samples] : groups) out.emplace(key, weapon_p90_scales(samples));
  return out;
}

// Expects the values in ascending order, since it picks the percentile by position. An empty list
// gives 1, which leaves raw values unscaled.
float scale_for(const std::vector<float>& values) {
  if (values.empty()) return 1.0f;
  const size_t n = values.size();
  // 20 values give ceil(18) = 18, the second largest; 3 values give ceil(2.7) = 3, which the next
  // line clamps to index 2, the largest.
  const int32_t idx = saturating_i32(std::ceil(static_cast<float>(n) * 0.9f));
  const size_t i = std::min(static_cast<size_t>(std::max(idx, 0)), n - 1);
  const float p = values[i];
  // The chosen value maps to a score of 100: p = 250 gives 0.4, and 250 x 0.4 = 100.
  return p > 0.000001f ? 100.0f / p : 1.0f;
}

// max(raw x scale, 0) with a NaN product as 0, then logarithmic above 100.
float dimension_score(float raw, float scale) {
  const float prod = raw * scale;
  float s = prod > 0.0f ? prod : 0.0f;
  // The curve joins at 100 without a jump and flattens outliers: 200 becomes 100 + 20 x ln 2,
  // about 113.9.
  if (s > 100.0f) s = 100.0f + 20.0f * std::log(s / 100.0f);
  return s;
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

size_t CalibKeyHash::operator()(const CalibKey& k) const {
  size_t h = std::hash<std::string>{}(k.slot);
  h = h * 1000003u ^ std::hash<std::string>{}(k.damage_type);
  return h * 31 + (k.is_missile ? 1 : 0);
}

std::string calib_key_debug(const CalibKey& key) {
  return "CalibKey { slot: " + common::debug_quote(key.slot) +
         ", is_missile: " + bool_text(key.is_missile) +
         ", damage_type: " + common::debug_quote(key.damage_type) + " }";
}

// Each dimension is sorted by itself, so the eight scales of one group may come from different
// weapons.
WeaponScales weapon_p90_scales(const std::vector<const CalibSample*>& samples) {
  auto collect = [&](float RawDimensions::*dim, bool pd_only) {
    std::vector<float> values;
    values.reserve(samples.size());
    for (const CalibSample* s : samples) {
      // For pd, samples without the flag are left out, so they cannot shift the percentile of
      // those that have it.
      if (pd_only && !s->is_pd) continue;
      const float v = s->raw.*dim;
      if (v > 0.000001f) values.push_back(v);  // NaN is left out too
    }
    std::sort(values.begin(), values.end());
    return scale_for(values);
  };
  WeaponScales sc;
  sc.dps = collect(&RawDimensions::dps, false);
  sc.burst = collect(&RawDimensions::burst, false);
  sc.flux_eff = collect(&RawDimensions::flux_eff, false);
  sc.range = collect(&RawDimensions::range, false);
  sc.hit_eff = collect(&RawDimensions::hit_eff, false);
  sc.pd = collect(&RawDimensions::pd, true);
  sc.utility = collect(&RawDimensions::utility, false);
  sc.efficiency = collect(&RawDimensions::efficiency, false);
  return sc;
}

Weights weights_row_for(const Weapon& weapon, const WeightsConfig& config) {
  // The row test reads raw_csv alone, under two exact keys; the pd dimension uses the
  // merged, loosely matched hints instead.
  std::string_view hints;
  if (auto it = weapon.raw_csv.find("hints"); it != weapon.raw_csv.end())
    hints = it->second;
  else if (auto it2 = weapon.raw_csv.find("Hints"); it2 != weapon.raw_csv.end())
    hints = it2->second;
  const std::string upper = upper_text(hints);
  const bool pd_row =
      upper.find("PD") != std::string::npos || upper.find("POINT_DEFENSE") != std::string::npos;
  if (pd_row) {
    if (auto it = config.find("PD"); it != config.end()) return it->second;
    return builtin_pd_weights();
  }
  if (config.empty()) return builtin_default_weights();
  if (auto it = config.find(upper_text(weapon.weapon_type.value_or(""))); it != config.end())
    return it->second;
  if (auto it = config.find("DEFAULT"); it != config.end()) return it->second;
  return builtin_default_weights();
}

const char* weapon_name_colour(float rounded_total, bool is_vanilla) {
  // The limits are strict and meet the rounded total: a mod weapon at 90.04 arrives as 90.0 and is
  // green, at 90.1 it is red.
  if (!is_vanilla && rounded_total > 90.0f) return "#e74c3c";
  if (rounded_total > 70.0f) return "#2ecc71";
  return "#95a5a6";
}

float round_score(float v) {
  if (!std::isfinite(v)) return 0.0f;
  const float tenfold = v * 10.0f;
  // Beyond ~3.4e37 the tenfold overflows; such a value has no decimals to round anyway.
  if (!std::isfinite(tenfold)) return v;
  // 12.25 becomes 122.5, rounds to 123 and ends as 12.3.
  return std::round(tenfold) / 10.0f;
}

std::vector<WeaponWithScore> score_weapons(const std::filesystem::path& configs_dir,
                                           std::vector<Weapon> weapons) {
  auto config = load_weights_config(configs_dir);
  if (!config) {
    common::log_line("[scoring] 权重加载失败，使用默认: " + config.error().message);
    // With an empty config weights_row_for falls through to the built-in rows, so a failed load
    // does not stop the scoring.
    return score_weapons_with_weights(std::move(weapons), WeightsConfig{});
  }
  return score_weapons_with_weights(std::move(weapons), *config);
}

std::vector<WeaponWithScore> score_weapons_with_weights(std::vector<Weapon> weapons,
                                                        const WeightsConfig& weights) {
  // Pass 1: metrics, flags, raw values and diagnostics per weapon. Each weapon stands
  // alone here, so large lists are split over threads; the diagnostics are printed in
  // weapon order afterwards.
  std::vector<ScoringEntry> entries(weapons.size());
  // Writes only to slot i of the two vectors, and entries already has its full size; both are
  // needed for concurrent calls.
  auto pass1 = [&](size_t i) {
    ScoringEntry& e = entries[i];
    // The move comes first: the field map below holds views into e.weapon, and moving the weapon
    // later could leave them dangling.
    e.weapon = std::move(weapons[i]);
    e.weights = weights_row_for(e.weapon, weights);
    {
      // Only pass 1 reads the field map; it views the entry's weapon.
      const WeaponFieldMap fields = build_field_map(e.weapon);
      e.metrics = build_weapon_metrics(e.weapon, fields);
      // The flags take their hints from the metrics, so the metrics must be built before them.
      e.flags = build_weapon_flags(e.weapon, fields, e.metrics);
    }
    e.raw = raw_dimensions(e.metrics, e.flags);
    e.key = CalibKey{e.flags.slot_text, e.flags.is_missile, e.metrics.damage_type_text};
    log_zero_dimensions(e.raw, e.metrics, e.flags);
  };
  constexpr size_t kGrain = 256;
  if (entries.size() <= kGrain) {
    for (size_t i = 0; i < entries.size(); ++i) pass1(i);
  } else {
    for (const auto& lines : common::parallel_for_captured(entries.size(), kGrain, pass1))
      common::log_raw(lines);
  }
  weapons.clear();

  // Calibration members: base-game weapons that are not excluded.
  std::vector<CalibSample> samples;
  size_t excluded = 0;
  for (const ScoringEntry& e : entries) {
    if (!e.flags.is_vanilla) continue;
    if (is_excluded_weapon(e.weapon.raw_csv, e.metrics.hints_text)) {
      ++excluded;
      continue;
    }
    samples.push_back(CalibSample{e.key, e.raw, e.flags.is_pd});
  }

  // The groups point into samples, which must not grow or be destroyed while they are in use.
  std::unordered_map<CalibKey, std::vector<const CalibSample*>, CalibKeyHash> level3;
  Level2 level2;
  Level1 level1;
  // Each sample enters one group per level, so each level-3 key has its level-2 and level-1 group
  // and the at() calls below find their entry.
  for (const CalibSample& s : samples) {
    level3[s.key].push_back(&s);
    level2[SlotMissileKey{s.key.slot, s.key.is_missile}].push_back(&s);
    level1[s.key.is_missile].push_back(&s);
  }
  const auto keyed_stats = group_scales(level2);
  const auto category_stats = group_scales(level1);

  CalibMap calib;
  for (const auto& [key, members] : level3) {
    const size_t n = members.size();
    const SlotMissileKey l2key{key.slot, key.is_missile};
    const size_t n2 = level2.at(l2key).size();
    // A group needs three members for scales of its own. Two small kinetic non-missiles among six
    // small non-missiles take the scales of the six; if the slot holds just those two, they take
    // the scales of all non-missile samples.
    if (n >= 3) {
      const WeaponScales sc = weapon_p90_scales(members);
      calib.insert_or_assign(key, sc);
      common::log_line("[calib] L3 (" + calib_key_debug(key) + ") n=" + std::to_string(n) +
                       " dps=" + common::format_fixed(sc.dps, 2) +
                       " burst=" + common::format_fixed(sc.burst, 2) +
                       " flux=" + common::format_fixed(sc.flux_eff, 2) +
                       " range=" + common::format_fixed(sc.range, 2) +
                       " hit=" + common::format_fixed(sc.hit_eff, 2));
    } else if (n2 >= 3) {
      calib.insert_or_assign(key, keyed_stats.at(l2key));
      common::log_line("[calib] L2-fallback (" + calib_key_debug(key) + ") → (" + key.slot + ", " +
                       bool_text(key.is_missile) + ") n=" + std::to_string(n2));
    } else {
      calib.insert_or_assign(key, category_stats.at(key.is_missile));
      common::log_line("[calib] L1-fallback (" + calib_key_debug(key) +
                       ") → missile=" + bool_text(key.is_missile));
    }
  }
  // These entries serve weapons whose damage type has no sample in their slot group. Here emplace
  // leaves an entry already stored under the same key unchanged.
  for (const auto& [l2key, scales] : keyed_stats)
    calib.emplace(CalibKey{l2key.slot, l2key.is_missile, "_DEFAULT"}, scales);

  common::log_line("[scoring] 三层分组标定完成，共 " + std::to_string(calib.size()) +
                   " 个分组（排除 " + std::to_string(excluded) +
                   " 把 Threat/Unknown/System 武器）");

  // Pass 2: scores, total, comment, rounding and colour.
  std::vector<WeaponWithScore> out;
  out.reserve(entries.size());
  for (ScoringEntry& e : entries) {
    // Stays at 1 when no sample shares the weapon's slot and missile flag; the raw values are then
    // scored as they are.
    WeaponScales sc;  // all 1
    if (!calib.empty()) {
      auto it = calib.find(e.key);
      if (it == calib.end())
        it = calib.find(CalibKey{e.flags.slot_text, e.flags.is_missile, "_DEFAULT"});
      if (it != calib.end()) sc = it->second;
    }
    const float s_dps = dimension_score(e.raw.dps, sc.dps);
    const float s_burst = dimension_score(e.raw.burst, sc.burst);
    const float s_flux = dimension_score(e.raw.flux_eff, sc.flux_eff);
    const float s_range = dimension_score(e.raw.range, sc.range);
    const float s_hit = dimension_score(e.raw.hit_eff, sc.hit_eff);
    // A weapon without the flag gets 0 here, and its pd weight is not handed on to the other
    // dimensions.
    const float s_pd = e.flags.is_pd ? dimension_score(e.raw.pd, sc.pd) : 0.0f;
    const float s_util = dimension_score(e.raw.utility, sc.utility);
    const float s_eff = dimension_score(e.raw.efficiency, sc.efficiency);

    const Weights& w = e.weights;
    float total;
    if (e.flags.is_missile) {
      // A missile's total is driven by its hit efficiency.
      float sum = w.dps_weight * s_dps;
      sum = sum + w.burst_weight * s_burst;
      sum = sum + w.flux_eff_weight * s_flux;
      sum = sum + w.range_weight * s_range;
      sum = sum + w.utility_weight * s_util;
      sum = sum + w.pd_weight * s_pd;
      sum = sum + w.efficiency_weight * s_eff;
      // Dividing by the remaining weight makes up for the absent hit term: with hit weight 0.2, a
      // sum of 56 becomes 70. A hit score of 100 keeps the 70, and 50 multiplies it by about 0.47.
      // The floors keep the divisor positive and the power above zero.
      total = sum / std::max(1.0f - w.hit_eff_weight, 0.01f) *
              std::pow(std::max(s_hit / 100.0f, 0.01f), 1.1f);
    } else {
      total = w.dps_weight * s_dps;
      total = total + w.burst_weight * s_burst;
      total = total + w.flux_eff_weight * s_flux;
      total = total + w.range_weight * s_range;
      total = total + w.hit_eff_weight * s_hit;
      total = total + w.utility_weight * s_util;
      total = total + w.pd_weight * s_pd;
      total = total + w.efficiency_weight * s_eff;
    }

    ScoreBreakdown score;
    // The comment judges the unrounded total and the colour the rounded one: 70.04 is above 70 for
    // the text, yet the colour is chosen from 70.0.
    score.comment = build_weapon_comment(total, s_burst, e.metrics, e.flags.slot_text);
    score.dps_score = round_score(s_dps);
    score.burst_score = round_score(s_burst);
    score.flux_eff_score = round_score(s_flux);
    score.range_score = round_score(s_range);
    score.hit_eff_score = round_score(s_hit);
    score.pd_score = round_score(s_pd);
    score.utility_score = round_score(s_util);
    score.efficiency_score = round_score(s_eff);
    score.total = round_score(total);
    std::string colour = weapon_name_colour(score.total, e.flags.is_vanilla);
    out.push_back(WeaponWithScore{std::move(e.weapon), std::move(score), std::move(colour)});
  }
  return out;
}

}  // namespace hullscope::weapon
