#pragma once
// The seven raw dimension values of one wing, from its derived statistics and the factors
// of its role. Every step is binary32, one rounding per operation in the written order.
#include "fighter/records.hpp"
#include "fighter/scoring/derived.hpp"

namespace hullscope::fighter {

FighterDimensionValues fighter_raw_values(const DerivedFighterStats& d);

}  // namespace hullscope::fighter
