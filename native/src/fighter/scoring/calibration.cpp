#include "fighter/scoring/calibration.hpp"

#include <math.h>

#include <algorithm>

namespace hullscope::fighter {
namespace {

// 100 over the value at min(ceil(n * 0.9f), n - 1) of the kept values in ascending order.
float dimension_scale(const FighterSampleRefs& samples, float FighterDimensionValues::*dim) {
  std::vector<float> kept;
  kept.reserve(samples.size());
  for (const FighterDimensionValues* s : samples) {
    const float v = s->*dim;
    if (v > 0.000001f) kept.push_back(v);  // NaN fails the test and drops out
  }
  if (kept.empty()) return 1.0f;
  std::sort(kept.begin(), kept.end());
  const size_t n = kept.size();
  const float at = ceilf(static_cast<float>(n) * 0.9f);
  const size_t index = std::min(static_cast<size_t>(at), n - 1);
  return 100.0f / kept[index];
}

}  // namespace

FighterScales calibrate_fighter_dims(const FighterSampleRefs& samples) {
  FighterScales s;
  s.offense = dimension_scale(samples, &FighterDimensionValues::offense);
  s.survivability = dimension_scale(samples, &FighterDimensionValues::survivability);
  s.mobility = dimension_scale(samples, &FighterDimensionValues::mobility);
  s.projection = dimension_scale(samples, &FighterDimensionValues::projection);
  s.uptime = dimension_scale(samples, &FighterDimensionValues::uptime);
  s.utility = dimension_scale(samples, &FighterDimensionValues::utility);
  s.efficiency = dimension_scale(samples, &FighterDimensionValues::efficiency);
  return s;
}

std::unordered_map<std::string, FighterScales> fighter_group_stats(
    const std::unordered_map<std::string, FighterSampleRefs>& groups) {
  std::unordered_map<std::string, FighterScales> out;
  out.reserve(groups.size());
  for (const auto& [key, samples] : groups) out.emplace(key, calibrate_fighter_dims(samples));
  return out;
}

}  // namespace hullscope::fighter
