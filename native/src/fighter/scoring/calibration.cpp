/*
 * Scales each dimension on its own, by gathering that one value from every sample of a group and
 * reducing the column to a single factor.
 */
#include "fighter/scoring/calibration.hpp"

#include "common/score_dimensions.hpp"

namespace hullscope::fighter {

FighterScales calibrate_fighter_dims(const FighterSampleRefs& samples) {
  FighterScales scales{};
  for (size_t i = 0; i < scales.size(); ++i) {
    std::vector<float> values;
    values.reserve(samples.size());
    for (const FighterDimensionValues* s : samples) values.push_back((*s)[i]);
    // The column is rebuilt for each dimension, so p90_scale may take it over.
    scales[i] = common::p90_scale(std::move(values));
  }
  return scales;
}

std::unordered_map<std::string, FighterScales> fighter_group_stats(
    const std::unordered_map<std::string, FighterSampleRefs>& groups) {
  std::unordered_map<std::string, FighterScales> out;
  out.reserve(groups.size());
  for (const auto& [key, samples] : groups) out.emplace(key, calibrate_fighter_dims(samples));
  return out;
}

}  // namespace hullscope::fighter
