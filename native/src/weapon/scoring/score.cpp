/*
 * Runs the scoring as a chain of small steps: measure every weapon, take calibration samples,
 * calibrate, then score each weapon with the scales of its key. Both public scoring calls go
 * through score_run and differ in whether the unrounded dimension scores are handed back.
 * Dimensions are addressed by index, so raw values, scales and scores must share the order of
 * kWeaponDimensions. Weights enter after the dimension scores are fixed, which lets weighted_total
 * be applied again to kept scores.
 */
#include "weapon/scoring/score.hpp"

#include <algorithm>
#include <cmath>

#include "common/log.hpp"
#include "common/score_dimensions.hpp"
#include "common/text/text.hpp"
#include "common/threads/parallel.hpp"
#include "weapon/scoring/comment.hpp"

namespace hullscope::weapon {
namespace {

using common::quick_upper;
using common::round_score;

struct ScoringEntry {
  Weapon weapon;
  WeaponMetrics metrics;
  WeaponFlags flags;
  CalibKey key;
  Weights weights;
  WeaponDimensionValues raw{};
};

// max(raw x scale, 0) with a NaN product as 0, then logarithmic above 100.
float dimension_score(float raw, float scale) {
  const float prod = raw * scale;
  float s = prod > 0.0f ? prod : 0.0f;
  // With raw 300 and scale 0.5 the product is 150, and the score is 100 + 20 x ln 1.5, about
  // 108.1.
  if (s > 100.0f) s = 100.0f + 20.0f * std::log(s / 100.0f);
  return s;
}

// Metrics, flags, raw values and diagnostics per weapon. Each weapon stands alone here,
// so large lists are split over threads; the diagnostics are printed in weapon order.
std::vector<ScoringEntry> measure_weapons(std::vector<Weapon> weapons,
                                          const WeightsConfig& weights) {
  // Sized up front so that each call of measure fills its own slot and no element moves while
  // threads are writing.
  std::vector<ScoringEntry> entries(weapons.size());
  auto measure = [&](size_t i) {
    ScoringEntry& e = entries[i];
    // From here on the weapon is read through the entry, because weapons[i] has been moved from.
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
    // Mod weapons drop out before the exclusion test, so the count covers base-game weapons only.
    if (!e.flags.is_vanilla) continue;
    if (is_excluded_weapon(e.weapon.raw_csv, e.metrics.hints_text)) {
      ++excluded;
      continue;
    }
    samples.push_back(CalibSample{e.key, e.raw, e.flags.is_pd});
  }
  return samples;
}

// A pd_only dimension is skipped for a weapon without the flag and keeps the 0 it was initialised
// with.
DimensionScores dimension_scores(const ScoringEntry& e, const WeaponScales& sc) {
  DimensionScores d{.is_missile = e.flags.is_missile};
  for (size_t i = 0; i < d.values.size(); ++i)
    if (!kWeaponDimensions[i].pd_only || e.flags.is_pd)
      d.values[i] = dimension_score(e.raw[i], sc[i]);
  return d;
}

// Total, comment, rounding and colour of one weapon.
WeaponWithScore score_one(ScoringEntry& e, const DimensionScores& d) {
  const float total = weighted_total(d, e.weights);
  ScoreBreakdown score;
  // The text takes unrounded values; the colour further down needs score.total, so it must follow
  // the rounding.
  score.comment = build_weapon_comment(total, d.values[kBurst], e.metrics, e.flags.slot_text);
  for (size_t i = 0; i < d.values.size(); ++i)
    score.*kWeaponDimensions[i].score = round_score(d.values[i]);
  score.total = round_score(total);
  std::string colour = weapon_name_colour(score.total, e.flags.is_vanilla);
  return WeaponWithScore{std::move(e.weapon), std::move(score), std::move(colour)};
}

// The whole run; `dimensions`, when given, receives every weapon's dimension scores.
std::vector<WeaponWithScore> score_run(std::vector<Weapon> weapons, const WeightsConfig& weights,
                                       std::vector<DimensionScores>* dimensions) {
  std::vector<ScoringEntry> entries = measure_weapons(std::move(weapons), weights);
  size_t excluded = 0;
  // calibration_samples also sets excluded, which the log line then reports.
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
    // Pushed once per weapon alongside the result, so both vectors share their indices.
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
  const std::string upper = quick_upper(hints);
  // A substring test on upper-cased text: hints such as "foo, pd" select the pd row before the
  // weapon type is looked at.
  const bool pd_row =
      upper.find("PD") != std::string::npos || upper.find("POINT_DEFENSE") != std::string::npos;
  if (pd_row) {
    if (auto it = config.find("PD"); it != config.end()) return it->second;
    return builtin_pd_weights();
  }
  if (config.empty()) return builtin_default_weights();
  // The type is looked up in upper case, so "Energy" finds a row keyed "ENERGY".
  if (auto it = config.find(quick_upper(weapon.weapon_type.value_or(""))); it != config.end())
    return it->second;
  if (auto it = config.find("DEFAULT"); it != config.end()) return it->second;
  return builtin_default_weights();
}

const char* weapon_name_colour(float rounded_total, bool is_vanilla) {
  // A base-game weapon at 95 fails this test and is green through the next one; both limits are
  // strict, so exactly 70 is grey.
  if (!is_vanilla && rounded_total > 90.0f) return "#e74c3c";
  if (rounded_total > 70.0f) return "#2ecc71";
  return "#95a5a6";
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
  using common::weighted_sum;
  if (!d.is_missile) return weighted_sum<kWeaponDimensions>(d.values, w);
  // A missile's total is driven by its hit efficiency.
  const float sum = weighted_sum<kWeaponDimensions>(d.values, w, kHitEff);
  // With hit weight 0.25 a sum of 60 becomes 80, and a hit score of 80 then multiplies it by
  // 0.8^1.1, about 0.78, for a total near 62.6. A hit score of 0 is treated as 1, and a hit weight
  // of 1 or more divides by 0.01.
  return sum / std::max(1.0f - w.hit_eff_weight, 0.01f) *
         std::pow(std::max(d.values[kHitEff] / 100.0f, 0.01f), 1.1f);
}

std::vector<WeaponWithScore> score_weapons_with_weights(std::vector<Weapon> weapons,
                                                        const WeightsConfig& weights) {
  return score_run(std::move(weapons), weights, nullptr);
}

std::vector<WeaponWithScore> score_weapons_with_dimensions(
    std::vector<Weapon> weapons, const WeightsConfig& weights,
    std::vector<DimensionScores>& dimensions) {
  // score_run only appends, so entries left from an earlier call would shift the indices against
  // the returned list.
  dimensions.clear();
  return score_run(std::move(weapons), weights, &dimensions);
}

}  // namespace hullscope::weapon
