/*
 * Converts a weapon's metrics and flags into raw dimension values, mostly ratios to a reference
 * for its slot class. raw_dimensions drives the work: it takes sustained rates once and reuses
 * them for damage, flux and cost efficiency, while burst, hit and utility values come from their
 * own helpers. The logging functions recompute the same helpers to decide whether a low raw value
 * deserves an explanation, so a changed formula affects both the scores and the diagnostics.
 * Nothing is stored between calls.
 */
#include "weapon/scoring/dimensions.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "common/log.hpp"
#include "common/text/float32.hpp"
#include "common/text/numfmt.hpp"
#include "common/text/text.hpp"

namespace hullscope::weapon {
namespace {

using common::contains;
using common::fmax32;
using common::fmin32;
using common::quick_upper;
using common::saturating_i32;

// NaN-dropping clamp: the 3-second simulation relies on it to never meet a NaN interval
// or gap.
float clamp32(float v, float lo, float hi) { return fmin32(fmax32(v, lo), hi); }

// The search is case-sensitive, so the type must arrive upper-cased, as build_weapon_metrics
// leaves it. The first match wins, and an empty or other type counts as neutral.
float damage_type_factor(std::string_view type) {
  if (contains(type, "KINETIC")) return 2.0f;
  if (contains(type, "HIGH_EXPLOSIVE")) return 0.5f;
  if (contains(type, "FRAGMENTATION")) return 0.25f;
  return 1.0f;
}

std::string num(float v) { return common::format_f32_log(v); }

// Threshold below which a time or a quantity is treated as zero.
constexpr float kEps = 0.000001f;

}  // namespace

namespace {

SlotReference slot_reference(SlotClass slot) {
  switch (slot) {
    case SlotClass::Small:
      return {400.0f, 600.0f, 100.0f, 4.0f};
    case SlotClass::Large:
      return {1600.0f, 3000.0f, 400.0f, 20.0f};
    default:
      return {800.0f, 1500.0f, 200.0f, 10.0f};
  }
}

}  // namespace

SustainedRates sustained_rates(const WeaponMetrics& m, bool is_beam) {
  // Beams use the rate directly; magazine, reload and burst timing play no part.
  if (is_beam) return {m.damage_per_shot * m.rate_of_fire, m.rate_of_fire * m.energy_per_shot};
  // A burst of n shots has n - 1 gaps; the floor stops a burst size below 1 from producing
  // negative time.
  const float bursts_gap = m.burst_delay * fmax32(m.burst_size - 1.0f, 0.0f);
  if (m.ammo > 0.0f && m.reload_time > 0.0f) {
    // Magazine weapon: the refire delay is not part of the cycle here, and 0.000001 keeps
    // the division finite.
    const float mags = m.ammo / m.reload_size;
    // The first magazine needs no reload, hence mags - 1 below. With 20 rounds, 10 per magazine, a
    // 5 s reload and a 1 s cycle, t is 1 * 2 + 5 * 1 = 7 s, so 100 damage per shot gives about 286
    // per second.
    const float c = m.chargeup + bursts_gap + m.chargedown;
    const float t = c * mags + m.reload_time * fmax32(mags - 1.0f, 0.0f) + 0.000001f;
    return {m.ammo * m.damage_per_shot / t, m.ammo * m.energy_per_shot / t};
  }
  // The 0.1 s floor keeps the division finite when all delays are zero.
  const float cycle = fmax32(m.chargeup + bursts_gap + m.chargedown + m.refire_delay, 0.1f);
  return {m.damage_per_shot * m.burst_size / cycle, m.energy_per_shot * m.burst_size / cycle};
}

float burst_damage_window(const WeaponMetrics& m, bool is_beam) {
  // With 100 damage, a rate of 2 and a 1 s charge-up the result is 100 * 2 * 2 = 400; a charge-up
  // of 3 s or more gives 0.
  if (is_beam) {
    // One firing period from the end of the charge-up to the end of the window.
    return m.chargeup < 3.0f
               ? fmax32(0.0f, m.damage_per_shot * m.rate_of_fire * (3.0f - m.chargeup))
               : 0.0f;
  }
  // The interval has to stay positive or simulated time would not advance. Without a burst delay
  // it is the inverse of the rate, which is floored at 0.1, so a zero rate means 10 s between
  // shots.
  const float interval =
      m.burst_delay > kEps ? m.burst_delay : fmax32(1.0f / fmax32(m.rate_of_fire, 0.1f), kEps);
  // Without positive ammo the supply is effectively unlimited. Fractional ammo rounds down, so 0.5
  // allows no shot.
  int32_t left =
      m.ammo > 0.0f ? saturating_i32(std::floor(m.ammo)) : std::numeric_limits<int32_t>::max();
  const int32_t n = std::max<int32_t>(saturating_i32(std::floor(m.burst_size)), 1);
  const float gap = fmax32(m.chargedown + m.refire_delay, 0.0f);
  const bool chargeup_counts = m.chargeup > kEps;
  int64_t shots = 0;
  // Time accumulates in binary32 on purpose: the shot counts near 3 s depend on it.
  if (gap <= kEps) {
    // With no pause to separate bursts, one burst of at most n shots is counted. A shot landing
    // exactly on 3 s still counts: an interval of 0.5 from t = 0 with n = 10 gives 7 shots.
    float t = chargeup_counts ? m.chargeup : 0.0f;
    while (shots < n && left > 0 && t <= 3.0f) {
      ++shots;
      --left;
      t = t + interval;
    }
  } else {
    // Two-shot bursts with a 0.25 s interval, a 1 s gap and no charge-up fire at 0, 0.25, 1.5 and
    // 1.75 s, so 4 shots. The interval is added after the last shot of a burst too, and the gap
    // follows it. The loop ends because gap is above kEps here and t therefore grows each round.
    float t = 0.0f;
    for (;;) {
      if (left <= 0 || t >= 2.999999f) break;
      // The charge-up is paid again before each burst, not just the first.
      if (chargeup_counts) {
        t = t + m.chargeup;
        if (t > 3.0f) break;
      }
      for (int32_t i = 0; i < n; ++i) {
        if (left <= 0 || t > 3.0f) break;
        ++shots;
        --left;
        if (t + interval > 3.0f) break;
        t = t + interval;
      }
      if (t + gap > 3.0f || t >= 2.999999f) break;
      t = t + gap;
    }
  }
  return static_cast<float>(shots) * m.damage_per_shot;
}

namespace {

float hit_efficiency_raw(const WeaponMetrics& m, bool is_missile, bool is_beam) {
  // Beams skip accuracy, speed and spread. The result runs from 0.65 to 1.1, the top being reached
  // at a turn rate of 45 and a range of 1200.
  if (is_beam) {
    return (1.95f + 0.7f * fmin32(fmax32(m.turn_rate / 30.0f, 0.0f), 1.5f) +
            0.3f * fmin32(fmax32(m.weapon_range / 1200.0f, 0.0f), 1.0f)) /
           3.0f;
  }
  const std::string hints = quick_upper(m.hints_text);
  const bool tracking = contains(hints, "HOMING") || contains(hints, "SEEK") ||
                        contains(hints, "GUID") || m.turn_rate >= 15.0f;
  float a = clamp32(m.accuracy / 100.0f, 0.0f, 1.0f);
  if (is_missile && a <= 0.0f) {
    const float flight = m.projectile_speed > 0.0f ? m.weapon_range / m.projectile_speed
                                                   : std::numeric_limits<float>::infinity();
    const float flight_term = flight <= 1.5f ? 0.15f : flight <= 3.0f ? 0.05f : -0.05f;
    const float base = tracking ? 0.65f : 0.45f;
    a = clamp32(base + 0.3f * clamp32(m.projectile_speed / 1000.0f, 0.0f, 1.0f) + flight_term,
                0.25f, 0.9f);
  }
  const float s = clamp32(m.projectile_speed / 2000.0f, 0.0f, 1.0f);
  const float r = 0.7f * fmin32(fmax32(m.turn_rate / 30.0f, 0.0f), 1.5f);
  float p;
  if (!is_missile) {
    // The floor at 0 means tight spread earns no bonus. A min spread of 2, 1 per shot over 5 shots
    // and a decay of 3 leave 4, which costs 0.32.
    p = -0.08f * fmax32(m.min_spread + m.spread_per_shot * m.burst_size - m.spread_decay, 0.0f);
  } else {
    // Larger salvos soften the spread penalty: a spread of 60 costs 0.3 for one missile and 0.15
    // for a burst of four. The factor stops shrinking at 0.35, and the spread ratio stops growing
    // at 2.
    p = -fmin32(fmax32(m.min_spread, 0.0f) / 60.0f, 2.0f) * 0.3f *
        fmax32(1.0f / std::sqrt(fmax32(m.burst_size, 1.0f)), 0.35f);
  }
  const float k = !is_missile ? 0.6f : tracking ? 0.3f : 0.36f;
  // Travel time is capped at 2 s, so the penalty never exceeds k. A zero speed avoids the division
  // and costs as much as a 1 s flight.
  const float q = m.projectile_speed > 0.0f
                      ? k * 0.5f * fmin32(m.weapon_range / m.projectile_speed, 2.0f)
                      : k * 0.5f;
  float g = 0.0f, h = 0.0f;
  if (is_missile) {
    // The area bonus is full from a radius of 50, since 50 / 200 = 0.25. The hitpoint term below
    // is 0 at speed 350 with 200 hitpoints, positive above that and as low as -0.5.
    g = clamp32(m.aoe_radius / 200.0f, 0.0f, 0.25f);
    if (m.projectile_hitpoints > 0.0f)
      h = 0.5f *
          (std::sqrt(m.projectile_speed / 350.0f) * std::sqrt(m.projectile_hitpoints / 200.0f) -
           1.0f);
  }
  return (a + s + r + p - q + g + h) / 3.0f;
}

}  // namespace

float utility_raw(std::string_view slot_text, const WeaponMetrics& m, bool is_missile, bool is_pd) {
  const std::string_view type = m.damage_type_text;
  float u;
  if (contains(type, "KINETIC")) {
    // 200 damage at 2 shots per second gives 20 * 0.5 + 15 + 30 = 55; from 5 shots per second on,
    // another 5 is added.
    u = 20.0f * (m.damage_per_shot * m.rate_of_fire / 800.0f) + 15.0f;
    if (m.rate_of_fire >= 5.0f) u = u + 5.0f;
    u = u + 30.0f;
  } else if (contains(type, "HIGH_EXPLOSIVE")) {
    u = 25.0f * (m.damage_per_shot / 1000.0f) + 10.0f + 30.0f;
  } else if (contains(type, "FRAGMENTATION")) {
    u = is_pd ? 35.0f : (m.rate_of_fire < 10.0f ? 5.0f : 30.0f);
  } else if (contains(type, "ENERGY")) {
    u = 35.0f;
  } else {
    u = 30.0f;
  }
  // The penalty reaches its limit of 20 at 2 s of combined charge time.
  u = u - clamp32((m.chargeup + m.chargedown) * 10.0f, 0.0f, 20.0f);
  // A speed of 250 loses 4 points. A speed of 0 is exempt, not treated as the slowest.
  if (m.projectile_speed > 0.0f && m.projectile_speed < 500.0f)
    u = u - clamp32((500.0f - m.projectile_speed) / 500.0f * 8.0f, 0.0f, 8.0f);
  if (m.damage_per_shot > 0.0f && m.emp_per_shot > 0.0f)
    u = u + clamp32(m.emp_per_shot / (0.000001f + m.damage_per_shot) * 50.0f, 0.0f, 30.0f);
  if (is_missile) u = u + 10.0f;
  const float d = damage_threshold(slot_text);
  // Damage exactly at the threshold still takes the -10. A SMALL weapon with 450 damage gains 150
  // / 300 * 30 = 15, and twice the threshold reaches the maximum of 30.
  if (m.damage_per_shot > d)
    u = u + clamp32((m.damage_per_shot - d) / d * 30.0f, 0.0f, 30.0f);
  else
    u = u + -10.0f;
  return u;
}

namespace {

float range_factor(const WeaponMetrics& m, bool is_beam) {
  return is_beam ? 1.2f : 1.0f + 0.3f * fmin32(m.projectile_speed / 2000.0f, 1.0f);
}

}  // namespace

WeaponDimensionValues raw_dimensions(const WeaponMetrics& m, const WeaponFlags& f) {
  const SlotReference ref = slot_reference(f.slot_class);
  const SustainedRates rates = sustained_rates(m, f.is_beam);
  // Zero-filled on purpose: a weapon that is not point defence skips its block below and keeps 0
  // in kPd.
  WeaponDimensionValues d{};
  d[kDps] = rates.damage / ref.dps;

  float b0;
  if (f.is_missile) {
    // Without ammo a missile weapon is credited with 2 shots. A burst of 2 with a 1 s cycle could
    // fire 2 * 3 = 6 shots, but ammo of 4 limits it to 4.
    const float a = m.ammo > 0.0f ? m.ammo : 2.0f;
    const float cycle = fmax32(m.chargeup + m.chargedown + m.refire_delay, 0.5f);
    const float shots =
        fmin32(a, fmax32(1.0f, m.burst_size) * fmax32(1.0f, std::floor(3.0f / cycle)));
    b0 = m.damage_per_shot * shots / ref.burst;
  } else {
    b0 = burst_damage_window(m, f.is_beam) / ref.burst;
  }
  const float single = f.is_beam ? m.damage_per_shot / ref.burst
                                 : fmax32(m.burst_size, 1.0f) * m.damage_per_shot / ref.burst;
  d[kBurst] = b0 > single ? b0 : single;  // a NaN b0 gives the single-burst value

  // Can be negative when flux outweighs the weighted damage. In a medium-sized reference of 200,
  // 400 KINETIC damage against 300 flux gives (800 - 300) / 200 = 2.5.
  d[kFluxEff] = (rates.damage * damage_type_factor(m.damage_type_text) - rates.flux) / ref.flux;
  d[kRange] = m.weapon_range * range_factor(m, f.is_beam) / 1200.0f;
  d[kHitEff] = hit_efficiency_raw(m, f.is_missile, f.is_beam);

  if (f.is_pd) {
    // Accuracy or speed of 0 or less counts as full, while a small positive value is floored at
    // 0.3. Rate 4, accuracy 70, speed 1000, range 500 and energy 50 on a non-beam give (4 * 25 *
    // 0.7 * 0.5 - 0.5) / 1.5 = 23.
    const float a = m.accuracy <= 0.0f ? 1.0f : fmin32(1.0f, fmax32(0.3f, m.accuracy / 100.0f));
    const float s = m.projectile_speed <= 0.0f
                        ? 1.0f
                        : fmin32(1.0f, fmax32(0.3f, m.projectile_speed / 2000.0f));
    const float k = f.is_beam ? 1.15f : 1.0f;
    d[kPd] =
        fmax32(0.0f, k * m.rate_of_fire * 25.0f * a * s / fmax32(m.weapon_range / 500.0f, 0.5f) -
                         m.energy_per_shot / 100.0f) /
        1.5f;
  }

  d[kUtility] = utility_raw(f.slot_text, m, f.is_missile, f.is_pd) / 100.0f;

  // A weapon without cost gets a neutral 1, which also avoids dividing by zero.
  if (m.ordnance_cost < 0.000001f) {
    d[kEfficiency] = 1.0f;
  } else {
    // The damage ratio is held to 0..3 before the cost divides it, and the quotient to 5. A SMALL
    // weapon with 400 damage per second and cost 8 gets 1 / 2 = 0.5.
    d[kEfficiency] = fmin32(5.0f, fmax32(0.0f, fmin32(3.0f, fmax32(0.0f, rates.damage / ref.dps)) /
                                                   (m.ordnance_cost / ref.ordnance)));
  }
  return d;
}

void log_zero_dimension(std::string_view key, const WeaponMetrics& m, const WeaponFlags& f) {
  const std::string& label = f.weapon_label;
  const float bursts_gap = m.burst_delay * fmax32(m.burst_size - 1.0f, 0.0f);
  if (key == "dps") {
    // The negated comparison also returns for NaN, so only a real zero or negative value is
    // reported; the branches below use the same form.
    if (!(sustained_rates(m, f.is_beam).damage <= kEps)) return;
    const float cycle = fmax32(bursts_gap + m.chargeup + m.chargedown + m.refire_delay, 0.1f);
    common::log_line("[scoring][ZERO][DPS] " + label + " | sDPS=0: dmg/shot=" +
                     num(m.damage_per_shot) + ", rof=" + num(m.rate_of_fire) +
                     ", burst_size=" + num(m.burst_size) + ", cycle_time=" + num(cycle));
  } else if (key == "burst" && f.is_missile) {
    const float total = m.damage_per_shot * m.ammo;
    if (!(total <= kEps)) return;
    common::log_line("[scoring][ZERO][BURST-MISSILE] " + label + " | total=" + num(total) +
                     " (dmg/shot=" + num(m.damage_per_shot) + " * ammo=" + num(m.ammo) +
                     "), 可能 ammo=0 或 dmg/shot=0");
  } else if (key == "burst") {
    if (!(burst_damage_window(m, f.is_beam) <= kEps)) return;
    const float burst_time = bursts_gap + m.chargeup + m.chargedown;
    common::log_line("[scoring][ZERO][BURST-GUN] " + label + " | 3s窗口内爆发=0, burst_time=" +
                     num(burst_time) + " > window? dmg/shot=" + num(m.damage_per_shot) +
                     ", rof=" + num(m.rate_of_fire) + ", burst_size=" + num(m.burst_size));
  } else if (key == "flux_eff") {
    // Tests damage per energy, not the net value: a weapon whose flux merely outweighs its damage
    // prints nothing.
    if (!(m.damage_per_shot / m.energy_per_shot <= kEps)) return;
    common::log_line("[scoring][ZERO][FLUX_EFF] " + label + " | dmg/flux≈0: dmg/shot=" +
                     num(m.damage_per_shot) + ", energy/shot=" + num(m.energy_per_shot));
  } else if (key == "range") {
    if (!(m.weapon_range * range_factor(m, f.is_beam) <= kEps)) return;
    common::log_line(
        "[scoring][ZERO][RANGE] " + label + " | eff_range=0: range=" + num(m.weapon_range) +
        ", proj_speed=" + num(m.projectile_speed) + ", beam=" + (f.is_beam ? "true" : "false"));
  } else if (key == "hit_eff") {
    if (!(hit_efficiency_raw(m, f.is_missile, f.is_beam) <= kEps)) return;
    common::log_line("[scoring][ZERO][HIT] " + label + " | hit_raw<=0: acc%=" + num(m.accuracy) +
                     ", proj_speed=" + num(m.projectile_speed) + ", turn_rate=" + num(m.turn_rate) +
                     ", spread(min=" + num(m.min_spread) + " per_shot=" + num(m.spread_per_shot) +
                     " decay=" + num(m.spread_decay) + "), range=" + num(m.weapon_range));
  } else if (key == "pd") {
    // Other weapons have 0 here by design, so there is nothing to explain.
    if (!f.is_pd) return;
    common::log_line("[scoring][ZERO][PD] " + label + " | pd_raw<=0: rof=" + num(m.rate_of_fire) +
                     ", acc%=" + num(m.accuracy) + ", proj_speed=" + num(m.projectile_speed) +
                     ", range=" + num(m.weapon_range) + ", energy/shot=" + num(m.energy_per_shot));
  } else if (key == "utility") {
    if (!(utility_raw(f.slot_text, m, f.is_missile, f.is_pd) <= kEps)) return;
    common::log_line("[scoring][ZERO][UTILITY] " + label + " | util<=0: chargeup+down=" +
                     num(m.chargeup + m.chargedown) + "s, emp=" + num(m.emp_per_shot) +
                     ", dmg/shot=" + num(m.damage_per_shot) + ", op_cost=" + num(m.ordnance_cost));
  }
}

void log_zero_dimensions(const WeaponDimensionValues& raw, const WeaponMetrics& m,
                         const WeaponFlags& f) {
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i] <= kEps) log_zero_dimension(kWeaponDimensions[i].name, m, f);
}

}  // namespace hullscope::weapon
