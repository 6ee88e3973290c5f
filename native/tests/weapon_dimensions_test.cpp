#include <gtest/gtest.h>

#include <cmath>

#include "log_capture.hpp"
#include "weapon/scoring/dimensions.hpp"
#include "weapon_scoring_support.hpp"

using namespace hullscope::weapon;

namespace {

struct Gun {
  float rof = 1, burst_size = 1, burst_delay = 0, chargeup = 0, chargedown = 0, refire = 0,
        ammo = 0;
};

WeaponMetrics gun_metrics(const Gun& g) {
  WeaponMetrics m;
  m.damage_per_shot = 1;  // so the window damage is the shot count
  m.rate_of_fire = g.rof;
  m.burst_size = g.burst_size;
  m.burst_delay = g.burst_delay;
  m.chargeup = g.chargeup;
  m.chargedown = g.chargedown;
  m.refire_delay = g.refire;
  m.ammo = g.ammo;
  return m;
}

WeaponFlags flags(std::string slot, bool beam = false, bool pd = false, bool missile = false) {
  WeaponFlags f;
  f.slot_text = slot;
  f.slot_class = slot == "SMALL"   ? SlotClass::Small
                 : slot == "LARGE" ? SlotClass::Large
                                   : SlotClass::Other;
  f.is_beam = beam;
  f.is_pd = pd;
  f.is_missile = missile;
  f.weapon_label = "w";
  return f;
}

}  // namespace

TEST(BurstWindow, ShotsInTheFirstThreeSeconds) {
  struct Case {
    const char* what;
    Gun gun;
    float shots;
  } cases[] = {
      {"interval then gap: shots at 0, 1, 2", {.rof = 2, .refire = 0.5f}, 3},
      {"no gap: one burst of one shot", {.rof = 2}, 1},
      {"bursts at 0, 1.3 and 2.6", {.burst_size = 3, .burst_delay = 0.1f, .refire = 1}, 9},
      {"charge-up: shots at 0.5 and 2.5", {.rof = 1, .chargeup = 0.5f, .refire = 0.5f}, 2},
      {"charge-up past the window", {.rof = 1, .chargeup = 3.5f, .refire = 1}, 0},
      {"ammo caps repeated bursts", {.rof = 10, .refire = 0.1f, .ammo = 3}, 3},
      {"ammo caps one burst", {.burst_size = 10, .burst_delay = 0.1f, .ammo = 3}, 3},
      {"fractional ammo floors", {.burst_size = 10, .burst_delay = 0.1f, .ammo = 2.9f}, 2},
      {"fractional burst size floors", {.burst_size = 2.9f, .burst_delay = 0.5f, .refire = 1}, 4},
      // Binary32 time: thirty additions of 0.1f stay below 3, so a 31st shot fits.
      {"single burst, f32 time", {.burst_size = 100, .burst_delay = 0.1f}, 31},
      // 0.6f added four times plus 0.6f lands exactly on 3: the burst completes and the
      // gap no longer fits (binary64 time would overshoot and fire again and again).
      {"repeated bursts, f32 time", {.burst_size = 5, .burst_delay = 0.6f, .refire = 0.1f}, 5},
      // The gap takes t to 2.9999995, past the 2.999999 stop, so no shot starts there.
      {"stop just short of 3", {.rof = 0.5f, .refire = 0.9999995f}, 1},
      {"a gap of 0.000001 is no gap", {.rof = 2, .refire = 0.000001f}, 1},
      // Just above it, the bursts after the last whole interval repeat every gap, as
      // written: the interval is not waited for once it no longer fits the window.
      {"a tiny gap fires every gap near the end", {.rof = 2, .refire = 0.0000011f}, 419430},
      {"negative gap counts as none", {.rof = 2, .chargedown = -1, .refire = 0.5f}, 1},
      {"NaN statistics still end",
       {.rof = NAN,
        .burst_size = NAN,
        .burst_delay = NAN,
        .chargeup = NAN,
        .chargedown = NAN,
        .refire = NAN,
        .ammo = NAN},
       1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(burst_damage_window(gun_metrics(c.gun), false), c.shots) << c.what;
}

TEST(BurstWindow, BeamsFireFromTheEndOfTheirChargeUp) {
  WeaponMetrics m = gun_metrics({.chargeup = 1, .chargedown = -5, .refire = -2});
  m.damage_per_shot = 100;
  EXPECT_EQ(burst_damage_window(m, true), 200.0f);
  m.chargeup = 3;
  EXPECT_EQ(burst_damage_window(m, true), 0.0f);
  m.chargeup = NAN;
  EXPECT_EQ(burst_damage_window(m, true), 0.0f);

  // With nothing in the window, the burst is the single shot over the reference.
  m.chargeup = 4;
  m.projectile_speed = 1000;
  auto raw = raw_dimensions(m, flags("SMALL", true));
  EXPECT_EQ(raw[kBurst], 100.0f / 600.0f);
}

TEST(RawDimensions, SustainedRatesAndTheirOddities) {
  WeaponMetrics mag;
  mag.damage_per_shot = 100;
  mag.energy_per_shot = 50;
  mag.burst_size = 1;
  mag.chargeup = 0.5f;
  mag.refire_delay = 3;  // left out of the magazine cycle
  mag.rate_of_fire = 7;  // read by nothing here
  mag.ammo = 10;
  mag.reload_size = 5;
  mag.reload_time = 4;
  auto r = sustained_rates(mag, false);
  const float t = 0.5f * 2.0f + 4.0f * 1.0f + 0.000001f;
  EXPECT_EQ(r.damage, 1000.0f / t);
  EXPECT_EQ(r.flux, 500.0f / t);

  mag.reload_time = 0;  // no magazine: the refire delay is the cycle, the rate is ignored
  r = sustained_rates(mag, false);
  EXPECT_EQ(r.damage, 100.0f / 3.5f);
  mag.chargeup = 0;
  mag.refire_delay = 0;
  EXPECT_EQ(sustained_rates(mag, false).damage, 100.0f / 0.1f);
  EXPECT_EQ(sustained_rates(mag, true).damage, 700.0f);
}

TEST(RawDimensions, MissileBurstEfficiencyAndFlux) {
  WeaponMetrics m;
  m.damage_per_shot = 300;
  m.burst_size = 1;
  m.refire_delay = 1;
  m.energy_per_shot = 0.1f;
  m.weapon_range = 600;
  auto raw = raw_dimensions(m, flags("SMALL", false, false, true));
  EXPECT_EQ(raw[kBurst], 300.0f * 2.0f / 600.0f);  // unlimited ammo counts 2 of 3 cycles
  m.ammo = 5;
  EXPECT_EQ(raw_dimensions(m, flags("SMALL", false, false, true))[kBurst], 300.0f * 3.0f / 600.0f);
  EXPECT_EQ(raw[kEfficiency], 1.0f);  // no ordnance cost
  m.ordnance_cost = 20;
  EXPECT_EQ(raw_dimensions(m, flags("LARGE", false, false, true))[kEfficiency],
            std::fmin(3.0f, 300.0f / 1600.0f) / (20.0f / 20.0f));
  // No energy cost still costs 0.1 per shot.
  m.damage_type_text = "ENERGY";
  EXPECT_EQ(raw_dimensions(m, flags("MEDIUM"))[kFluxEff], (300.0f * 1.0f - 0.1f) / 200.0f);
}

TEST(RawDimensions, UtilityTerms) {
  auto utility = [](const char* type, float dmg, float rof, auto&& tweak, bool missile = false,
                    bool pd = false, const char* slot = "SMALL") {
    WeaponMetrics m;
    m.damage_type_text = type;
    m.damage_per_shot = dmg;
    m.rate_of_fire = rof;
    tweak(m);
    return utility_raw(slot, m, missile, pd);
  };
  auto none = [](WeaponMetrics&) {};
  EXPECT_EQ(utility("FRAGMENTATION", 0, 8, none), 5.0f - 10.0f);
  EXPECT_EQ(utility("FRAGMENTATION", 0, 8, none, false, true), 35.0f - 10.0f);
  EXPECT_EQ(utility("FRAGMENTATION", 0, 10, none), 30.0f - 10.0f);
  EXPECT_EQ(utility("KINETIC", 80, 5, none),
            20.0f * (400.0f / 800.0f) + 15.0f + 5.0f + 30.0f - 10.0f);
  EXPECT_EQ(utility("KINETIC", 80, 4.9f, none),
            20.0f * (80.0f * 4.9f / 800.0f) + 15.0f + 30.0f - 10.0f);
  EXPECT_EQ(utility("HIGH_EXPLOSIVE", 200, 1, none), 25.0f * 0.2f + 10.0f + 30.0f - 10.0f);
  EXPECT_EQ(utility("ENERGY", 0, 1, none), 25.0f);
  EXPECT_EQ(utility("PHYSICAL", 0, 1, none, true), 30.0f + 10.0f - 10.0f);
  EXPECT_EQ(utility("ENERGY", 0, 1,
                    [](WeaponMetrics& m) {
                      m.chargeup = 1.5f;
                      m.chargedown = 1;
                    }),
            35.0f - 20.0f - 10.0f);
  EXPECT_EQ(utility("ENERGY", 0, 1, [](WeaponMetrics& m) { m.projectile_speed = 250; }),
            35.0f - 4.0f - 10.0f);
  EXPECT_EQ(utility("ENERGY", 0, 1, [](WeaponMetrics& m) { m.projectile_speed = 500; }), 25.0f);
  EXPECT_EQ(utility("ENERGY", 100, 1, [](WeaponMetrics& m) { m.emp_per_shot = 50; }),
            35.0f + 50.0f / (0.000001f + 100.0f) * 50.0f - 10.0f);
  // Slot term: -10 up to the threshold, then up to +30.
  EXPECT_EQ(utility("ENERGY", 300, 1, none), 25.0f);
  EXPECT_EQ(utility("ENERGY", 450, 1, none), 35.0f + 15.0f);
  EXPECT_EQ(utility("ENERGY", 1200, 1, none, false, false, "LARGE"), 25.0f);
  EXPECT_EQ(utility("ENERGY", 5000, 1, none, false, false, "MEDIUM"), 65.0f);
}

TEST(RawDimensions, ZeroDiagnosticsExplainEachZero) {
  // Everything zero or broken: no damage, a negative projectile speed (so the range
  // factor turns negative), a huge spread and a fragmentation weapon firing slowly.
  Weapon zero = make_weapon({{"id", "zero"}, {"min spread", "100"}, {"proj speed", "-10000"}},
                            "mod", "MEDIUM", "BALLISTIC", "FRAGMENTATION");
  // Point defence that spends far more flux than it could ever return; its flux
  // dimension is negative but damage/flux is not 0, so that line stays silent.
  Weapon pd = make_weapon({{"id", "pdw"},
                           {"hints", "PD"},
                           {"damage/shot", "10"},
                           {"rof", "120"},
                           {"energy/shot", "1000000"}},
                          "mod", "SMALL", "ENERGY", "ENERGY");
  Weapon missile = make_weapon({{"name", "dud"}}, "mod", "SMALL", "MISSILE", "HIGH_EXPLOSIVE");
  auto run = [](const Weapon& w) {
    auto map = build_field_map(w);
    auto m = build_weapon_metrics(w, map);
    auto f = build_weapon_flags(w, map, m);
    hullscope::testing_support::start_log_capture();
    log_zero_dimensions(raw_dimensions(m, f), m, f);
    return hullscope::testing_support::end_log_capture();
  };
  EXPECT_EQ(run(zero),
            "[scoring][ZERO][DPS] zero | sDPS=0: dmg/shot=0, rof=1, burst_size=1, cycle_time=0.1\n"
            "[scoring][ZERO][BURST-GUN] zero | 3s窗口内爆发=0, burst_time=0 > window? dmg/shot=0, "
            "rof=1, burst_size=1\n"
            "[scoring][ZERO][FLUX_EFF] zero | dmg/flux≈0: dmg/shot=0, energy/shot=0.1\n"
            "[scoring][ZERO][RANGE] zero | eff_range=0: range=600, proj_speed=-10000, beam=false\n"
            "[scoring][ZERO][HIT] zero | hit_raw<=0: acc%=50, proj_speed=-10000, turn_rate=0, "
            "spread(min=100 per_shot=0 decay=0), range=600\n"
            "[scoring][ZERO][UTILITY] zero | util<=0: chargeup+down=0s, emp=0, dmg/shot=0, "
            "op_cost=0\n");
  EXPECT_EQ(run(pd),
            "[scoring][ZERO][PD] pdw | pd_raw<=0: rof=2, acc%=50, proj_speed=0, range=600, "
            "energy/shot=1000000\n");
  EXPECT_EQ(run(missile),
            "[scoring][ZERO][DPS] dud | sDPS=0: dmg/shot=0, rof=1, burst_size=1, cycle_time=0.1\n"
            "[scoring][ZERO][BURST-MISSILE] dud | total=0 (dmg/shot=0 * ammo=0), 可能 ammo=0 或 "
            "dmg/shot=0\n"
            "[scoring][ZERO][FLUX_EFF] dud | dmg/flux≈0: dmg/shot=0, energy/shot=0.1\n");

  // The re-test: a zero raw value whose own quantity is not zero prints nothing, and a
  // pd line needs a point-defence weapon.
  WeaponMetrics m;
  m.damage_per_shot = 50;
  m.energy_per_shot = 1;
  m.rate_of_fire = 1;
  m.burst_size = 1;
  hullscope::testing_support::start_log_capture();
  log_zero_dimension("dps", m, flags("SMALL"));
  log_zero_dimension("pd", m, flags("SMALL"));
  log_zero_dimension("flux_eff", m, flags("SMALL"));
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
}
