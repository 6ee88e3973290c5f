/*
 * Checks the scoring steps that turn a weapon's raw text columns into numbers, flags and a written
 * remark. build_field_map merges the columns, build_weapon_metrics reads numbers from that map,
 * and build_weapon_flags needs both results, so the three must run in that order. The calibration
 * and comment tests skip this chain and pass their inputs directly. Floats are compared for exact
 * equality, so even a changed order of arithmetic can fail a case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "weapon/scoring/calibration.hpp"
#include "weapon/scoring/comment.hpp"
#include "weapon/scoring/metrics.hpp"
#include "weapon_scoring_support.hpp"

using namespace hullscope::weapon;

namespace {

WeaponMetrics metrics_of_weapon(const Weapon& w) {
  return build_weapon_metrics(w, build_field_map(w));
}
WeaponMetrics metrics_of(TextMap csv) { return metrics_of_weapon(make_weapon(std::move(csv))); }

WeaponFlags flags_of(const Weapon& w) {
  auto map = build_field_map(w);
  return build_weapon_flags(w, map, build_weapon_metrics(w, map));
}

}  // namespace

TEST(WeaponFieldMap, MergesTheWpnPairsOverTheCsvOnes) {
  // "range" stands in both sources, so the merge has one true clash to settle: five pairs become
  // four entries. "Range" differs in case and is no clash.
  Weapon w = make_weapon({{"range", "500"}, {"Range", "abc"}, {"ammo", "4"}});
  w.raw_wpn = {{"range", "700"}, {"proj speed", "900"}};
  auto pairs = collect_field_pairs(w);
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs.front().first, "Range");  // raw_csv first, in its own order
  auto map = build_field_map(w);
  EXPECT_EQ(map.find("range"), "700");
  EXPECT_EQ(map.find("Range"), "abc");  // case variants both stay
  EXPECT_EQ(map.find("ammo"), "4");
  EXPECT_EQ(map.find("proj speed"), "900");
  ASSERT_EQ(map.entries.size(), 4u);
  EXPECT_EQ(map.entries[0].key, "Range");  // byte order
  EXPECT_EQ(map.entries[3].key, "range");
  // 'Range' sorts before 'range': it matches first, fails to parse, and "range" has no
  // second alias.
  EXPECT_EQ(column_number(map, {"range"}), 0.0f);
  // The lookup's 0 means no usable number, so the range becomes the default 600 and the 700 stored
  // under "range" goes unused.
  EXPECT_EQ(build_weapon_metrics(w, map).weapon_range, 600.0f);
}

TEST(WeaponFieldMap, MatchesAliasesLoosely) {
  // Case is ignored and a slash may be missing on either side, but a space does not stand in for
  // it. Underscores are one-sided: one in the alias matches a space in the key, while one in the
  // key does not match a space in the alias.
  struct Case {
    const char* key;
    const char* alias;
    bool matches;
  } cases[] = {
      {"rate of fire", "rate of fire", true},
      {"Rate Of Fire", "rate of fire", true},
      {"rate_of_fire", "rate of fire", false},
      {"Explosion Radius", "explosion_radius", true},
      {"damageShot", "damage/shot", true},
      {"Damage/Shot", "damage/shot", true},
      {"DAMAGE/SHOT", "damageshot", true},
      {"damage shot", "damage/shot", false},
      {"OPs", "ops", true},
      {"op", "OPs", false},
      {"\u0130D", "i\u0307d", true},  // full lower-casing: U+0130 -> i + U+0307
  };
  for (const auto& c : cases) {
    Weapon w = make_weapon({{c.key, "5"}});
    // The column holds 5, so getting 5.0 back means the alias matched; comparing that outcome with
    // the flag tests hits and misses alike.
    EXPECT_EQ(column_number(build_field_map(w), {c.alias}) == 5.0f, c.matches)
        << c.key << " / " << c.alias;
  }
}

TEST(WeaponFieldMap, OnlyTheFirstMatchingKeyOfAnAliasCounts) {
  // "Damage/Shot" and "damage/shot" both match; the first in byte order is zero, so the
  // alias gives up and the next alias ("damage per shot") is tried.
  const Weapon shots =
      make_weapon({{"Damage/Shot", "0"}, {"damage/shot", "80"}, {"damage per shot", "30"}});
  EXPECT_EQ(column_number(build_field_map(shots), {"damage/shot", "damage per shot"}), 30.0f);
  const Weapon nan = make_weapon({{"dps", "nan"}, {"damage/second", "x"}});
  // "x" fails to parse and moves the search on to dps, but NaN is not treated like zero: it is
  // returned as the result.
  EXPECT_TRUE(std::isnan(column_number(build_field_map(nan), {"damage/second", "dps"})));
  const Weapon acc = make_weapon({{"Accuracy", " high "}});
  auto text = column_text(build_field_map(acc), "accuracy");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, " high ");  // untrimmed
  const Weapon none = make_weapon({});
  EXPECT_FALSE(column_text(build_field_map(none), "accuracy").has_value());
  // The value is parsed untrimmed.
  const Weapon padded = make_weapon({{"ammo", " 5"}});
  EXPECT_EQ(column_number(build_field_map(padded), {"ammo"}), 0.0f);
}

TEST(WeaponMetrics, RateOfFireAndDamageFallbacks) {
  struct Case {
    TextMap csv;
    // 120 becomes 120 / 60 = 2 shots a second, yet 60 stays 60, so only larger figures are taken
    // as per minute. Without a rate, a burst delay of 0.5 gives 1 / 0.5 = 2, and the refire row
    // gives 3 / (0.5 + 1) = 2. With nothing usable the rate is 1.
    float rof;
    // A dps of 100 at 20 per shot gives a rate near 5; the tiny term keeps the divisor above zero.
    // The results fit a rate held between 0.1 and 10: with 0 damage the rate is 10, and the damage
    // is filled in as 100 / 10 = 10.
    float damage;
  } cases[] = {
      {{{"rof", "120"}, {"damage/shot", "50"}}, 2.0f, 50.0f},
      {{{"rof", "60"}}, 60.0f, 0.0f},
      {{{"burst delay", "0.5"}}, 2.0f, 0.0f},
      {{{"damage/shot", "0"}, {"dps", "100"}}, 10.0f, 10.0f},
      {{{"damage/shot", "20"}, {"dps", "100"}}, 100.0f / (20.0f + 0.000001f), 20.0f},
      {{{"damage/shot", "1e9"}, {"dps", "1"}}, 0.1f, 1e9f},
      {{{"burst size", "3"}, {"chargeup", "0.5"}, {"refire delay", "1"}}, 2.0f, 0.0f},
      {{{"refire delay", "0.01"}}, 10.0f, 0.0f},  // the cycle has a 0.1 s floor
      {{}, 1.0f, 0.0f},
      {{{"shots/min", "-5"}}, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    auto m = metrics_of(c.csv);
    EXPECT_EQ(m.rate_of_fire, c.rof) << c.csv.size();
    EXPECT_EQ(m.damage_per_shot, c.damage);
  }
  // A NaN rate skips every fallback.
  auto m = metrics_of({{"rof", "nan"}, {"burst delay", "0.5"}, {"dps", "100"}});
  EXPECT_TRUE(std::isnan(m.rate_of_fire));
}

TEST(WeaponMetrics, ClampsAndEnergy) {
  auto m = metrics_of({{"energy/second", "50"},
                       {"rof", "300"},
                       {"burst size", "0"},
                       {"reload size", "-2"},
                       {"range", "-1"}});
  // 300 a minute is 5 shots a second, so 50 energy a second comes to 50 / 5 = 10 per shot.
  EXPECT_EQ(m.energy_per_shot, 10.0f);
  EXPECT_EQ(m.burst_size, 1.0f);
  EXPECT_EQ(m.reload_size, 1.0f);
  EXPECT_EQ(m.weapon_range, 600.0f);
  // With no energy column the cost is 0.1 and not 0, so dividing by it stays defined.
  EXPECT_EQ(metrics_of({}).energy_per_shot, 0.1f);
  EXPECT_TRUE(std::isnan(metrics_of({{"range", "NaN"}}).weapon_range));
  auto all = metrics_of({{"flux/shot", "7"},
                         {"proj hitpoints", "40"},
                         {"explosionRadius", "90"},
                         {"turret turn rate", "33"},
                         {"emp per shot", "12"},
                         {"op cost", "9"},
                         {"spread decay", "4"},
                         {"reload time", "6"},
                         {"ammo", "20"}});
  EXPECT_EQ(all.energy_per_shot, 7.0f);
  EXPECT_EQ(all.projectile_hitpoints, 40.0f);
  EXPECT_EQ(all.aoe_radius, 90.0f);
  EXPECT_EQ(all.turn_rate, 33.0f);
  EXPECT_EQ(all.emp_per_shot, 12.0f);
  EXPECT_EQ(all.ordnance_cost, 9.0f);
  EXPECT_EQ(all.spread_decay, 4.0f);
  EXPECT_EQ(all.reload_time, 6.0f);
  EXPECT_EQ(all.ammo, 20.0f);
}

TEST(WeaponMetrics, Accuracy) {
  struct Case {
    // With a max spread present the result is 100 - 5 x min spread: 2 gives 90, while 30 would
    // give -50 and is raised to 20. A missing min spread counts as 0, and the 100 is cut to 95.
    // Projectile speed gives 0.3 x speed, also cut to 95.
    TextMap csv;
    // Words are trimmed and matched in any case. A positive number is used as given, while -3
    // gives 50 and does not move on to the projectile speed beside it.
    float accuracy;
  } cases[] = {
      {{{"accuracy", " high "}}, 90.0f},
      {{{"accuracy", "Low"}}, 55.0f},
      {{{"accuracy", "average"}}, 70.0f},
      {{{"accuracy", "medium"}}, 70.0f},
      {{{"accuracy", "82.5"}}, 82.5f},
      // "good" does not parse: the max spread test picks the min spread formula.
      {{{"accuracy", "good"}, {"max spread", "5"}, {"min spread", "2"}}, 90.0f},
      {{{"max spread", "5"}, {"min spread", "30"}}, 20.0f},
      {{{"max spread", "5"}}, 95.0f},
      {{{"min spread", "10"}}, 50.0f},  // min spread alone does not steer the rule
      {{{"accuracy", "-3"}, {"proj speed", "400"}}, 50.0f},
      {{{"proj speed", "100"}}, 30.000002f},  // 0.3f x 100 in binary32
      {{{"proj speed", "2000"}}, 95.0f},
      {{{"accuracy", "nan"}}, 50.0f},
      {{}, 50.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(metrics_of(c.csv).accuracy, c.accuracy);
}

TEST(WeaponMetrics, TextsAndFlags) {
  Weapon w = make_weapon({{"specClass", "BEAM"}, {"hints", "NO_PD, ai"}, {"damage type", "energy"}},
                         "VANILLA", "small", "Missile_Rack", std::string(" "));
  auto map = build_field_map(w);
  auto m = build_weapon_metrics(w, map);
  EXPECT_EQ(m.damage_type_text, "ENERGY");  // a blank damage_type falls back to the column
  EXPECT_EQ(m.hints_text, "NO_PD, ai");
  auto f = build_weapon_flags(w, map, m);
  EXPECT_EQ(f.slot_text, "SMALL");
  EXPECT_EQ(f.slot_class, SlotClass::Small);
  EXPECT_TRUE(f.is_beam);
  EXPECT_TRUE(f.is_pd);  // a substring test: NO_PD counts
  EXPECT_TRUE(f.is_missile);
  EXPECT_TRUE(f.is_vanilla);
  // With no id or name column, the label joins source and slot in their raw spelling, not the
  // upper-cased slot_text.
  EXPECT_EQ(f.weapon_label, "VANILLA:small");

  // The damage type is upper-cased untrimmed, with the full mapping.
  EXPECT_EQ(metrics_of_weapon(make_weapon({}, "m", "L", "E", std::string(" stra\u00dfe")))
                .damage_type_text,
            " STRASSE");

  struct FlagCase {
    Weapon weapon;
    // "beam" may stand anywhere in renderHints, but specClass must equal it, so the trailing space
    // in "beam " fails. The vanilla test ignores case but wants the whole source, so one extra
    // letter fails.
    bool beam, pd, missile, vanilla;
    SlotClass slot;
    // A blank id is passed over for the name, which is kept untrimmed. With no such column the
    // label falls back to source and slot, where an absent slot leaves just "mod:".
    const char* label;
  } cases[] = {
      {make_weapon({{"renderHints", "beam_fringe"}, {"id", " "}, {"name", " Lance "}}), true, false,
       false, true, SlotClass::Other, " Lance "},
      {make_weapon({{"specClass", "projectile"}, {"hints", "point_defense"}}, "Vanilla", "LARGE"),
       false, true, false, true, SlotClass::Large, "Vanilla:LARGE"},
      {make_weapon({{"specClass", "beam "}, {"weapon id", "wid"}}, "vanilla\u0130", "Medium",
                   std::nullopt),
       false, false, false, false, SlotClass::Other, "wid"},
      {make_weapon({{"display name", "Shown"}}, "mod", std::nullopt, "BALLISTIC"), false, false,
       false, false, SlotClass::Other, "Shown"},
      {make_weapon({}, "mod", std::nullopt), false, false, false, false, SlotClass::Other, "mod:"},
  };
  for (const auto& c : cases) {
    auto fl = flags_of(c.weapon);
    EXPECT_EQ(fl.is_beam, c.beam) << c.label;
    EXPECT_EQ(fl.is_pd, c.pd) << c.label;
    EXPECT_EQ(fl.is_missile, c.missile) << c.label;
    EXPECT_EQ(fl.is_vanilla, c.vanilla) << c.label;
    EXPECT_EQ(fl.slot_class, c.slot) << c.label;
    EXPECT_EQ(fl.weapon_label, c.label);
  }
}

TEST(WeaponMetrics, CalibrationExclusion) {
  struct Case {
    // The raw columns are passed without a field map, so loose key matching does not apply and
    // "Tech/Manufacturer" is not found. The value is trimmed but its case counts: " Threat "
    // excludes, "threat" does not.
    TextMap csv;
    const char* hints;
    bool excluded;
  } cases[] = {
      {{{"tech/manufacturer", " Threat "}}, "", true},
      {{{"tech/manufacturer", "Unknown"}}, "", true},
      {{{"tech/manufacturer", "threat"}}, "", false},
      {{{"Tech/Manufacturer", "Threat"}}, "", false},
      {{}, "SYSTEM,PD", true},
      {{}, "system", true},
      {{}, "PD", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_excluded_weapon(c.csv, c.hints), c.excluded) << c.hints;
}

TEST(WeaponComment, GradesAndRemarksAtTheirThresholds) {
  WeaponMetrics plain;
  struct Grade {
    // Each higher grade begins just above its limit, so exactly 120 still belongs to the grade
    // below. NaN fails such comparisons and ends in the lowest grade.
    float total;
    const char* text;
  } grades[] = {
      {120.0f, "顶级武器，推荐主力使用。"}, {120.01f, "超纲强度，需重点关注数值。"},
      {85.0f, "优秀武器，适合主力输出。"},  {85.01f, "顶级武器，推荐主力使用。"},
      {70.0f, "中等强度，可作辅助。"},      {70.04f, "优秀武器，适合主力输出。"},
      {50.0f, "较弱，偏向特定场景。"},      {50.01f, "中等强度，可作辅助。"},
      {-5.0f, "较弱，偏向特定场景。"},      {NAN, "较弱，偏向特定场景。"},
  };
  for (const auto& g : grades) EXPECT_EQ(build_weapon_comment(g.total, 0, plain, "SMALL"), g.text);

  WeaponMetrics he;
  he.damage_type_text = "HIGH_EXPLOSIVE";
  he.damage_per_shot = 1500.0f;
  he.chargeup = 2.0f;
  // Remarks follow the grade in a fixed order, burst, armour, then charge-up, joined by single
  // spaces.
  EXPECT_EQ(build_weapon_comment(130.0f, 105.0f, he, "LARGE"),
            "超纲强度，需重点关注数值。 爆发极高。 破甲出色。 预热较长，AI不友好。");

  struct Remark {
    float burst, damage, chargeup;
    const char* type;
    // The slot sets the damage that the armour remark must exceed: 300 for SMALL, 1200 for LARGE,
    // 700 otherwise. Case counts, so "large" uses 700 and 1000 damage is enough.
    const char* slot;
    const char* text;
  } remarks[] = {
      {100.0f, 0, 1.0f, "HIGH_EXPLOSIVE", "SMALL", "较弱，偏向特定场景。"},
      {100.01f, 0, 1.01f, "", "", "较弱，偏向特定场景。 爆发极高。 预热较长，AI不友好。"},
      {0, 300.0f, 0, "HIGH_EXPLOSIVE", "SMALL", "较弱，偏向特定场景。"},
      {0, 301.0f, 0, "HIGH_EXPLOSIVE", "SMALL", "较弱，偏向特定场景。 破甲出色。"},
      {0, 700.0f, 0, "HIGH_EXPLOSIVE", "MEDIUM", "较弱，偏向特定场景。"},
      {0, 701.0f, 0, "XHIGH_EXPLOSIVE", "", "较弱，偏向特定场景。 破甲出色。"},
      {0, 1200.0f, 0, "HIGH_EXPLOSIVE", "LARGE", "较弱，偏向特定场景。"},
      {0, 1000.0f, 0, "HIGH_EXPLOSIVE", "large", "较弱，偏向特定场景。 破甲出色。"},
      {0, 5000.0f, 0, "KINETIC", "SMALL", "较弱，偏向特定场景。"},
  };
  for (const auto& r : remarks) {
    WeaponMetrics m;
    m.damage_per_shot = r.damage;
    m.chargeup = r.chargeup;
    m.damage_type_text = r.type;
    EXPECT_EQ(build_weapon_comment(0.0f, r.burst, m, r.slot), r.text) << r.damage;
  }
}
