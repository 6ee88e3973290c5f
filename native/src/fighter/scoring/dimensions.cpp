/*
 * Turns one wing's derived statistics into raw values on an open scale, which calibration later
 * maps to scores. The role's factors are picked first, then each formula divides its statistics by
 * fixed reference figures and clamps the ratios, so one extreme number cannot dominate. Efficiency
 * comes last because it is a weighted sum of the other values over cost. Several formulas put a
 * neutral or fallback value where a statistic is 0, which is how derivation reports a missing one.
 */
#include "fighter/scoring/dimensions.hpp"

#include <math.h>

#include <algorithm>

#include "common/text/text.hpp"

namespace hullscope::fighter {
namespace {

// min(hi, max(lo, x)), as the formulas are written.
float clampf(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

bool contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// "BOMBER", "INTERCEPTOR" and "SUPPORT" have factors of their own; every other role key
// shares one set.
struct RoleFactors {
  float offense;
  float mobility;
  // Replaces the whole mobility value when there is no motion data; it is not multiplied by
  // `mobility`.
  float mobility_fallback;
  float projection;
  float uptime;
  float utility_base;
};

// The match is exact and case-sensitive, which relies on the key having been upper-cased by
// normalize_category.
RoleFactors role_factors(std::string_view role_key) {
  if (role_key == "BOMBER") return {1.15f, 0.9f, 0.7f, 1.1f, 0.85f, 0.9f};
  if (role_key == "INTERCEPTOR") return {1.05f, 1.1f, 1.1f, 0.95f, 1.0f, 1.0f};
  if (role_key == "SUPPORT") return {0.8f, 1.0f, 0.85f, 1.0f, 1.08f, 1.2f};
  return {1.0f, 1.0f, 0.9f, 1.0f, 1.0f, 0.95f};
}

// Cost and craft count multiply in full, while speed and durability only adjust around 1. With
// cost 12, 3 craft, speed 180, 1400 hitpoints, 350 armor, tier 1 and a role factor of 1, the
// result is 1 * 3 * 1 * 1 * 1.15 = 3.45.
float offense_value(const DerivedFighterStats& d, const RoleFactors& r) {
  const float cost = clampf(d.op_cost / 12.0f, 0.25f, 2.5f);
  const float speed = clampf(d.speed / 180.0f, 0.3f, 2.0f) * 0.35f + 0.65f;
  const float durability =
      clampf(d.hitpoints / 1400.0f * 0.6f + d.armor / 350.0f * 0.4f, 0.25f, 2.5f) * 0.3f + 0.7f;
  // Tier 1 gives 1.15 and each further tier takes off 0.08, down to the floor of 0.75 at tier 6.
  // Zero or a negative tier is neutral.
  const float tier =
      d.tier <= 0 ? 1.0f : clampf(static_cast<float>(d.tier - 1) * -0.08f + 1.15f, 0.75f, 1.15f);
  return ((((cost * d.wing_size) * speed) * durability) * r.offense) * tier;
}

float survivability_value(const DerivedFighterStats& d) {
  const float hull = clampf(d.hitpoints / 1400.0f, 0.0f, 3.0f) * 0.45f;
  const float armour = clampf(d.armor / 350.0f, 0.0f, 3.0f) * 0.3f;
  float shield = 0.0f;
  if (d.has_shield) {
    // A lower figure means a better shield, hence the reciprocal: 0.8 gives 1.25. Zero counts as
    // missing and gives 1, which also avoids dividing by it.
    const float efficiency =
        d.shield_efficiency > 0.0f ? clampf(1.0f / d.shield_efficiency, 0.6f, 2.0f) : 1.0f;
    shield = clampf(clampf(d.shield_arc / 360.0f, 0.2f, 1.0f) * efficiency, 0.2f, 2.0f) * 0.15f;
  }
  const float flux = std::min(std::max(0.0f, d.flux_capacity / 2500.0f * 0.4f +
                                                 d.flux_dissipation / 300.0f * 0.6f),
                              2.0f) *
                     0.1f;
  // The small exponent damps craft count: doubling the wing multiplies the value by about 1.27,
  // not 2.
  const float value = powf(d.wing_size, 0.35f) * (((armour + hull) + shield) + flux);
  // A shield alone contributes at least 0.03, so the fallback below is reached only without one.
  if (value > 0.000001f) return value;
  // No hull data: judge by size and cost alone.
  return powf(d.wing_size, 0.25f) * clampf(d.op_cost / 12.0f, 0.25f, 2.0f) * 0.8f;
}

// The three shares add up to 1, so a wing at every reference figure gets exactly the role's
// factor.
float mobility_value(const DerivedFighterStats& d, const RoleFactors& r) {
  const float value = ((clampf(d.turn_rate / 140.0f, 0.0f, 2.5f) * 0.2f) +
                       ((clampf(d.acceleration / 220.0f, 0.0f, 2.5f) * 0.35f) +
                        (clampf(d.speed / 180.0f, 0.0f, 2.5f) * 0.45f))) *
                      r.mobility;
  return value > 0.000001f ? value : r.mobility_fallback;
}

float projection_value(const DerivedFighterStats& d, const RoleFactors& r) {
  const float range = clampf(d.range / 5000.0f, 0.0f, 2.5f);
  // Without an attack run figure the range ratio stands in, so the result is that ratio times the
  // role factor.
  const float attack_run =
      d.attack_run_range > 0.0f ? std::min(d.attack_run_range / 5000.0f, 2.5f) : range;
  return (range * 0.6f + attack_run * 0.4f) * r.projection;
}

float uptime_value(const DerivedFighterStats& d, const RoleFactors& r) {
  const float size = clampf(d.wing_size / 3.0f, 0.4f, 2.5f) * 0.55f;
  // Shorter refits score higher: 12 gives 0.45 and 24 gives 0.225. A missing time counts as 12.
  const float refit =
      d.refit_time > 0.000001f ? clampf(12.0f / d.refit_time, 0.2f, 3.0f) * 0.45f : 0.45f;
  return (size + refit) * r.uptime;
}

// A keyword group adds its bonus once however many of its words occur, and groups stack: "Escort
// support" with a base of 0.95 gives 0.95 + 0.12 + 0.15 = 1.22.
float utility_value(const DerivedFighterStats& d, const RoleFactors& r) {
  float value = r.utility_base;
  const std::string desc = common::icu_upper(d.role_desc);
  if (contains(desc, "ESCORT") || contains(desc, "INTERCEPT")) value = value + 0.12f;
  if (contains(desc, "STRIKE") || contains(desc, "TORPEDO")) value = value + 0.08f;
  if (contains(desc, "SUPPORT") || contains(desc, "EW") || contains(desc, "ECM"))
    value = value + 0.15f;
  const std::string formation = common::icu_upper(d.formation);
  if (contains(formation, "CLAW") || contains(formation, "BOX")) value = value + 0.05f;
  return value;
}

float efficiency_value(const FighterDimensionValues& v, float op_cost) {
  const float sum = ((((v[kOffense] * 0.35f + v[kSurvivability] * 0.2f) + v[kMobility] * 0.15f) +
                      v[kProjection] * 0.1f) +
                     v[kUptime] * 0.12f) +
                    v[kUtility] * 0.08f;
  // Cost 12 leaves the sum unchanged and cost 6 doubles it. The floor of 2 limits the gain to six
  // times and keeps a free wing from dividing by zero.
  return sum / (std::max(op_cost, 2.0f) / 12.0f);
}

}  // namespace

FighterDimensionValues fighter_raw_values(const DerivedFighterStats& d) {
  const RoleFactors r = role_factors(d.role_key);
  FighterDimensionValues v{};
  v[kOffense] = offense_value(d, r);
  v[kSurvivability] = survivability_value(d);
  v[kMobility] = mobility_value(d, r);
  v[kProjection] = projection_value(d, r);
  v[kUptime] = uptime_value(d, r);
  v[kUtility] = utility_value(d, r);
  // Must stay after the other assignments, since it reads their results from `v`.
  v[kEfficiency] = efficiency_value(v, d.op_cost);
  return v;
}

}  // namespace hullscope::fighter
