#pragma once
// The seven raw dimension values of one wing, from its derived statistics and the factors
// of its role. Every step is binary32, one rounding per operation in the written order.
#include "fighter/records.hpp"
#include "fighter/scoring/derived.hpp"

namespace hullscope::fighter {

// "BOMBER", "INTERCEPTOR" and "SUPPORT" have factors of their own; every other role key
// shares one set.
struct RoleFactors {
  float offense;
  float mobility;
  float mobility_fallback;
  float projection;
  float uptime;
  float utility_base;
};
RoleFactors role_factors(std::string_view role_key);

float offense_value(const DerivedFighterStats& d, const RoleFactors& r);
float survivability_value(const DerivedFighterStats& d);
float mobility_value(const DerivedFighterStats& d, const RoleFactors& r);
float projection_value(const DerivedFighterStats& d, const RoleFactors& r);
float uptime_value(const DerivedFighterStats& d, const RoleFactors& r);
float utility_value(const DerivedFighterStats& d, const RoleFactors& r);
float efficiency_value(const FighterDimensionValues& v, float op_cost);

FighterDimensionValues fighter_raw_values(const DerivedFighterStats& d);

}  // namespace hullscope::fighter
