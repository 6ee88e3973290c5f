#pragma once
// The seven raw dimension values of one wing, from its derived statistics and the factors
// of its role. Every step is binary32, one rounding per operation in the written order.
#include "fighter/scoring/derived.hpp"

namespace hullscope::fighter {

struct FighterDimensionValues {
  float offense = 0;
  float survivability = 0;
  float mobility = 0;
  float projection = 0;
  float uptime = 0;
  float utility = 0;
  float efficiency = 0;
};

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
