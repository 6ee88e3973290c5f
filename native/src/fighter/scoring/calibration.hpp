#pragma once
// Scales that map a comparison group's 90th-percentile raw value of each dimension to 100.
#include <string>
#include <unordered_map>
#include <vector>

#include "fighter/scoring/dimensions.hpp"

namespace hullscope::fighter {

// Scale k belongs to raw value k; 1 where a group has no value above 1e-6.
using FighterScales = FighterDimensionValues;
inline constexpr FighterScales kUnitFighterScales = [] {
  FighterScales s{};
  s.fill(1.0f);
  return s;
}();

// Only the raw values are read, in the order collected.
using FighterSampleRefs = std::vector<const FighterDimensionValues*>;

FighterScales calibrate_fighter_dims(const FighterSampleRefs& samples);

// Every key gets scales, whatever the size of its list.
std::unordered_map<std::string, FighterScales> fighter_group_stats(
    const std::unordered_map<std::string, FighterSampleRefs>& groups);

}  // namespace hullscope::fighter
