#include "weapon/scoring/score.hpp"

#include <algorithm>
#include <cmath>

#include "common/log.hpp"
#include "common/parallel.hpp"
#include "common/text.hpp"
#include "weapon/scoring/comment.hpp"

namespace hullscope::weapon {
namespace {

using common::upper_text;

struct ScoringEntry {
  Weapon weapon;
  WeaponMetrics metrics;
  WeaponFlags flags;
  CalibKey key;
  Weights weights;
  RawDimensions raw;
};

// max(raw x scale, 0) with a NaN product as 0, then logarithmic above 100.
float dimension_score(float raw, float scale) {
  const float prod = raw * scale;
  float s = prod > 0.0f ? prod : 0.0f;
  if (s > 100.0f) s = 100.0f + 20.0f * std::log(s / 100.0f);
  return s;
}

// Metrics, flags, raw values and diagnostics per weapon. Each weapon stands alone here,
// so large lists are split over threads; the diagnostics are printed in weapon order.
std::vector<ScoringEntry> measure_weapons(std::vector<Weapon> weapons,
                                          const WeightsConfig& weights) {
  std::vector<ScoringEntry> entries(weapons.size());
  auto measure = [&](size_t i) {
    ScoringEntry& e = entries[i];
    e.weapon = std::move(weapons[i]);
    e.weights = weights_row_for(e.weapon, weights);
    {
      // Only this step reads the field map; it views the entry's weapon.
      const WeaponFieldMap fields = build_field_map(e.weapon);
      e.metrics = build_weapon_metrics(e.weapon, fields);
      e.flags = build_weapon_flags(e.weapon, fields, e.metrics);
    }
    e.raw = raw_dimensions(e.metrics, e.flags);
    e.key = CalibKey{e.flags.slot_text, e.flags.is_missile, e.metrics.damage_type_text};
    log_zero_dimensions(e.raw, e.metrics, e.flags);
  };
  constexpr size_t kGrain = 256;
  if (entries.size() <= kGrain) {
    for (size_t i = 0; i < entries.size(); ++i) measure(i);
  } else {
    for (const auto& lines : common::parallel_for_captured(entries.size(), kGrain, measure))
      common::log_raw(lines);
  }
  return entries;
}

// Calibration members: base-game weapons that are not excluded.
std::vector<CalibSample> calibration_samples(const std::vector<ScoringEntry>& entries,
                                             size_t& excluded) {
  std::vector<CalibSample> samples;
  excluded = 0;
  for (const ScoringEntry& e : entries) {
    if (!e.flags.is_vanilla) continue;
    if (is_excluded_weapon(e.weapon.raw_csv, e.metrics.hints_text)) {
      ++excluded;
      continue;
    }
    samples.push_back(CalibSample{e.key, e.raw, e.flags.is_pd});
  }
  return samples;
}

DimensionScores dimension_scores(const ScoringEntry& e, const WeaponScales& sc) {
  return DimensionScores{
      .dps = dimension_score(e.raw.dps, sc.dps),
      .burst = dimension_score(e.raw.burst, sc.burst),
      .flux_eff = dimension_score(e.raw.flux_eff, sc.flux_eff),
      .range = dimension_score(e.raw.range, sc.range),
      .hit_eff = dimension_score(e.raw.hit_eff, sc.hit_eff),
      .pd = e.flags.is_pd ? dimension_score(e.raw.pd, sc.pd) : 0.0f,
      .utility = dimension_score(e.raw.utility, sc.utility),
      .efficiency = dimension_score(e.raw.efficiency, sc.efficiency),
      .is_missile = e.flags.is_missile,
  };
}

// Total, comment, rounding and colour of one weapon.
WeaponWithScore score_one(ScoringEntry& e, const DimensionScores& d) {
  const float total = weighted_total(d, e.weights);
  ScoreBreakdown score;
  score.comment = build_weapon_comment(total, d.burst, e.metrics, e.flags.slot_text);
  score.dps_score = round_score(d.dps);
  score.burst_score = round_score(d.burst);
  score.flux_eff_score = round_score(d.flux_eff);
  score.range_score = round_score(d.range);
  score.hit_eff_score = round_score(d.hit_eff);
  score.pd_score = round_score(d.pd);
  score.utility_score = round_score(d.utility);
  score.efficiency_score = round_score(d.efficiency);
  score.total = round_score(total);
  std::string colour = weapon_name_colour(score.total, e.flags.is_vanilla);
  return WeaponWithScore{std::move(e.weapon), std::move(score), std::move(colour)};
}

// The whole run; `dimensions`, when given, receives every weapon's dimension scores.
std::vector<WeaponWithScore> score_run(std::vector<Weapon> weapons, const WeightsConfig& weights,
                                       std::vector<DimensionScores>* dimensions) {
  std::vector<ScoringEntry> entries = measure_weapons(std::move(weapons), weights);
  size_t excluded = 0;
  const CalibMap calib = calibrate(calibration_samples(entries, excluded));
  common::log_line("[scoring] 三层分组标定完成，共 " + std::to_string(calib.size()) +
                   " 个分组（排除 " + std::to_string(excluded) +
                   " 把 Threat/Unknown/System 武器）");
  std::vector<WeaponWithScore> out;
  out.reserve(entries.size());
  if (dimensions) dimensions->reserve(entries.size());
  for (ScoringEntry& e : entries) {
    const DimensionScores d = dimension_scores(e, scales_for(calib, e.key));
    out.push_back(score_one(e, d));
    if (dimensions) dimensions->push_back(d);
  }
  return out;
}

}  // namespace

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
  if (!is_vanilla && rounded_total > 90.0f) return "#e74c3c";
  if (rounded_total > 70.0f) return "#2ecc71";
  return "#95a5a6";
}

float round_score(float v) {
  if (!std::isfinite(v)) return 0.0f;
  const float tenfold = v * 10.0f;
  // Beyond ~3.4e37 the tenfold overflows; such a value has no decimals to round anyway.
  if (!std::isfinite(tenfold)) return v;
  return std::round(tenfold) / 10.0f;
}

std::vector<WeaponWithScore> score_weapons(const std::filesystem::path& configs_dir,
                                           std::vector<Weapon> weapons) {
  auto config = load_weights_config(configs_dir);
  if (!config) {
    common::log_line("[scoring] 权重加载失败，使用默认: " + config.error().message);
    return score_weapons_with_weights(std::move(weapons), WeightsConfig{});
  }
  return score_weapons_with_weights(std::move(weapons), *config);
}

float weighted_total(const DimensionScores& d, const Weights& w) {
  float total;
  if (d.is_missile) {
    // A missile's total is driven by its hit efficiency.
    float sum = w.dps_weight * d.dps;
    sum = sum + w.burst_weight * d.burst;
    sum = sum + w.flux_eff_weight * d.flux_eff;
    sum = sum + w.range_weight * d.range;
    sum = sum + w.utility_weight * d.utility;
    sum = sum + w.pd_weight * d.pd;
    sum = sum + w.efficiency_weight * d.efficiency;
    total = sum / std::max(1.0f - w.hit_eff_weight, 0.01f) *
            std::pow(std::max(d.hit_eff / 100.0f, 0.01f), 1.1f);
  } else {
    total = w.dps_weight * d.dps;
    total = total + w.burst_weight * d.burst;
    total = total + w.flux_eff_weight * d.flux_eff;
    total = total + w.range_weight * d.range;
    total = total + w.hit_eff_weight * d.hit_eff;
    total = total + w.utility_weight * d.utility;
    total = total + w.pd_weight * d.pd;
    total = total + w.efficiency_weight * d.efficiency;
  }
  return total;
}

std::vector<WeaponWithScore> score_weapons_with_weights(std::vector<Weapon> weapons,
                                                        const WeightsConfig& weights) {
  return score_run(std::move(weapons), weights, nullptr);
}

std::vector<WeaponWithScore> score_weapons_with_dimensions(
    std::vector<Weapon> weapons, const WeightsConfig& weights,
    std::vector<DimensionScores>& dimensions) {
  dimensions.clear();
  return score_run(std::move(weapons), weights, &dimensions);
}

}  // namespace hullscope::weapon
