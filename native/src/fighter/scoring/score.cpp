/*
 * Scores a list of wings in two passes. The first measures each wing independently, in parallel,
 * and moves it into a metrics record with its raw values, weights and group. The second builds
 * scales from the base-game wings among those records, then scores every record in turn. It cannot
 * start earlier, because a scale depends on the whole list; the same wing can therefore score
 * differently in different lists.
 */
#include "fighter/scoring/score.hpp"

#include <math.h>

#include <cmath>
#include <unordered_map>
#include <utility>

#include "common/log.hpp"
#include "common/score_dimensions.hpp"
#include "common/text/text.hpp"
#include "common/threads/parallel.hpp"

namespace hullscope::fighter {
namespace {

// What the measuring pass keeps of one wing, including the fighter itself, which is moved in and
// later moved on to the result.
struct FighterMetrics {
  Fighter fighter;
  std::string role_key;
  // Views a string literal returned by size_bucket, so it stays valid wherever the record is
  // moved.
  std::string_view bucket;
  Weights weights;
  FighterDimensionValues raw{};
  bool is_vanilla = false;
};

struct GroupKey {
  std::string role_key;
  std::string_view bucket;
  bool operator==(const GroupKey&) const = default;
};

// Hashes the text of both parts, in agreement with the defaulted equality, which also compares the
// view by content.
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    return std::hash<std::string>{}(k.role_key) * 31 + std::hash<std::string_view>{}(k.bucket);
  }
};

using GroupScales = std::unordered_map<GroupKey, FighterScales, GroupKeyHash>;

constexpr size_t kOwnGroupMinimum = 3;
constexpr size_t kMeasureGrain = 256;

// Groups of three or more base-game wings are calibrated on their own; smaller ones take
// the scales of every base-game wing of their role key.
GroupScales build_group_scales(const std::vector<FighterMetrics>& wings) {
  std::unordered_map<GroupKey, FighterSampleRefs, GroupKeyHash> by_group;
  std::unordered_map<std::string, FighterSampleRefs> by_role;
  for (const auto& w : wings) {
    if (!w.is_vanilla) continue;
    // Points into `wings`, which must not be resized while these lists are in use. The scales are
    // plain values, so no pointer outlives this function.
    by_group[GroupKey{w.role_key, w.bucket}].push_back(&w.raw);
    by_role[w.role_key].push_back(&w.raw);
  }
  GroupScales scales;
  if (by_group.empty()) return scales;
  const auto role_scales = fighter_group_stats(by_role);
  for (const auto& [key, samples] : by_group) {
    // The lookup by role cannot throw, since each wing added to a group was also added to its
    // role. With two BOMBER wings in N5P and four in N3_4, N5P takes scales from all six and N3_4
    // from its own four.
    scales.emplace(key, samples.size() >= kOwnGroupMinimum ? calibrate_fighter_dims(samples)
                                                           : role_scales.at(key.role_key));
  }
  return scales;
}

FighterScales scales_for(const GroupScales& scales, const FighterMetrics& w) {
  if (auto it = scales.find(GroupKey{w.role_key, w.bucket}); it != scales.end()) return it->second;
  if (auto it = scales.find(GroupKey{w.role_key, "N3_4"}); it != scales.end()) return it->second;
  return kUnitFighterScales;
}

// The total and the comment use the unrounded scores, so rounding cannot push a wing across a
// grade or remark threshold. Only the stored numbers are rounded.
FighterWithScore score_one(FighterMetrics&& w, const FighterScales& s) {
  const FighterDimensionValues v = fighter_dimension_scores(w.raw, s);
  const float total = fighter_total(v, w.weights);
  FighterScoreBreakdown score;
  // Value i goes to the field listed at i, so the order of kFighterDimensions must match the
  // dimension indices.
  for (size_t i = 0; i < v.size(); ++i)
    score.*kFighterDimensions[i].score = common::round_score(v[i]);
  score.total = common::round_score(total);
  score.comment =
      build_fighter_comment(total, w.role_key, v[kOffense], v[kUptime], v[kSurvivability]);
  return FighterWithScore{std::move(w.fighter), std::move(score)};
}

}  // namespace

std::string_view size_bucket(float wing_size) {
  if (wing_size <= 2.0f) return "N1_2";
  if (wing_size <= 4.0f) return "N3_4";
  return "N5P";
}

bool is_vanilla_source(std::string_view source) { return common::ascii_iequals(source, "vanilla"); }

Weights weights_row_for(std::string_view role_key, const FighterWeightsConfig& config) {
  if (config.empty()) return builtin_fighter_weights();
  if (auto it = config.find(std::string(role_key)); it != config.end()) return it->second;
  if (auto it = config.find("DEFAULT"); it != config.end()) return it->second;
  return builtin_fighter_weights();
}

float fighter_dimension_score(float raw, float scale) {
  const float product = raw * scale;
  // Written as a test for greater than zero so that a NaN product also becomes 0.
  float s = product > 0.0f ? product : 0.0f;
  // Growth slows above 100 but never stops: a product of 200 gives about 113.9, and about 272
  // gives 120. The curve starts from 100, so there is no visible jump at the boundary.
  if (s > 100.0f) s = 100.0f + 20.0f * logf(s / 100.0f + 0.000001f);
  return s;
}

FighterDimensionValues fighter_dimension_scores(const FighterDimensionValues& raw,
                                                const FighterScales& s) {
  FighterDimensionValues scores{};
  for (size_t i = 0; i < scores.size(); ++i) scores[i] = fighter_dimension_score(raw[i], s[i]);
  return scores;
}

float fighter_total(const FighterDimensionValues& v, const Weights& k) {
  return common::weighted_sum<kFighterDimensions>(v, k);
}

std::string build_fighter_comment(float total, std::string_view role_key, float offense_score,
                                  float uptime_score, float survivability_score) {
  std::string c;
  if (total >= 90.0f)
    c = "顶级战机联队，综合表现非常强。";
  else if (total >= 75.0f)
    c = "优秀战机联队，可稳定担任主力。";
  else if (total >= 60.0f)
    c = "中上强度，适合补足特定战术位。";
  else if (total >= 45.0f)
    c = "中等强度，依赖场景和编组。";
  else
    c = "偏弱或场景受限，建议谨慎投入。";
  // At most one role remark is added, while the survivability remark below can follow either or
  // stand alone. Each starts with a space to separate it from the grade text.
  if (role_key == "INTERCEPTOR" && offense_score < 55.0f)
    c += " 拦截能力尚可，但杀伤压制不足。";
  else if (role_key == "BOMBER" && uptime_score < 55.0f)
    c += " 出勤持续性偏弱，建议与护航或后备联队配合。";
  if (survivability_score < 50.0f) c += " 生存性偏低，需控制接敌时机。";
  return c;
}

std::vector<FighterWithScore> score_fighters(const std::filesystem::path& configs_dir,
                                             std::vector<Fighter> fighters) {
  auto loaded = load_fighter_weights(configs_dir);
  // Stays empty when loading fails, and weights_row_for then gives every wing the built-in row.
  FighterWeightsConfig weights;
  if (loaded)
    weights = std::move(*loaded);
  else
    common::log_line("[fighter::scoring] load weights failed, fallback default: " +
                     loaded.error().message);
  return score_fighters_with_weights(std::move(fighters), weights);
}

std::vector<FighterWithScore> score_fighters_with_weights(std::vector<Fighter> fighters,
                                                          const FighterWeightsConfig& weights) {
  // Each wing's inputs depend on that wing alone, so a long list is measured in slices side
  // by side; nothing here prints.
  std::vector<FighterMetrics> wings(fighters.size());
  // Each call touches only element i of both vectors, and `wings` already has its full size, so no
  // locking is needed.
  common::parallel_for_captured(fighters.size(), kMeasureGrain, [&](size_t i) {
    Fighter& f = fighters[i];
    const DerivedFighterStats d = derive_fighter_stats(f);
    FighterMetrics& m = wings[i];
    m.bucket = size_bucket(d.wing_size);
    m.weights = weights_row_for(d.role_key, weights);
    m.raw = fighter_raw_values(d);
    m.is_vanilla = is_vanilla_source(f.source);
    m.role_key = d.role_key;
    // The move comes last because the derivation and the source test still read the fighter.
    m.fighter = std::move(f);
  });
  const GroupScales scales = build_group_scales(wings);
  std::vector<FighterWithScore> out;
  out.reserve(wings.size());
  for (auto& w : wings) {
    const FighterScales s = scales_for(scales, w);
    out.push_back(score_one(std::move(w), s));
  }
  return out;
}

}  // namespace hullscope::fighter
