/*
 * Checks how a fighter's raw text maps and table numbers become the cleaned stats used for
 * scoring. Text keys are normalized, matched against lists of aliases in order of preference, then
 * parsed and cleaned, while table numbers go straight to cleaning. The cases sit in tables, and
 * each row builds a fresh Fighter, so the fields it leaves alone keep their defaults.
 */
#include <gtest/gtest.h>

#include <limits>

#include "fighter/scoring/derived.hpp"

using namespace hullscope::fighter;

// Keys keep only ASCII letters and digits, lower-cased, so the accented letters vanish whole.
// Categories are trimmed of Unicode spaces too, such as U+3000, and upper-cased with full
// mappings, where one letter may become two; a blank one turns into DEFAULT.
TEST(FighterDerived, NormalizedKeysAndRoleKeys) {
  EXPECT_EQ(normalize_key("attack_run range"), "attackrunrange");
  EXPECT_EQ(normalize_key("weaponSlots[0].arc"), "weaponslots0arc");
  EXPECT_EQ(normalize_key("Vélocité"), "vlocit");
  EXPECT_EQ(normalize_category(" bomber\u3000"), "BOMBER");
  EXPECT_EQ(normalize_category(" \t "), "DEFAULT");
  EXPECT_EQ(normalize_category("straße"), "STRASSE");
}

// Parsing and cleaning are separate steps. "many" does not parse, so the search moves on to hp and
// finds 50; " inf " does parse, so the search stops there and cleaning makes it 0. Likewise
// topSpeed gives 250 although maxSpeed sorts first in the map.
TEST(FighterDerived, AliasOrderSuffixMatchAndParsing) {
  struct Case {
    const char* what;
    TextMap ship;
    float (*get)(const DerivedFighterStats&);
    float expected;
  } cases[] = {
      {"alias order over key order",
       {{"maxSpeed", "200"}, {"topSpeed", "250"}},
       [](const DerivedFighterStats& d) { return d.speed; },
       250},
      {"unparsable value passes to the next alias",
       {{"hitpoints", "many"}, {"hp", "50"}},
       [](const DerivedFighterStats& d) { return d.hitpoints; },
       50},
      {"inf ends the search and cleans to 0",
       {{"hitpoints", " inf "}, {"hp", "50"}},
       [](const DerivedFighterStats& d) { return d.hitpoints; },
       0},
      {"negative cleans to 0",
       {{"armor", "-5"}},
       [](const DerivedFighterStats& d) { return d.armor; },
       0},
      {"nested key by its last part",
       {{"stats.hitPoints", " 300 "}},
       [](const DerivedFighterStats& d) { return d.hitpoints; },
       300},
      {"turnAcceleration ends in acceleration",
       {{"turnAcceleration", "90"}},
       [](const DerivedFighterStats& d) { return d.acceleration; },
       90},
      {"smallest matching key wins within one alias",
       {{"a.maxTurnRate", "10"}, {"b.maxTurnRate", "20"}},
       [](const DerivedFighterStats& d) { return d.turn_rate; },
       10},
      {"shield upkeep is an efficiency alias",
       {{"shield upkeep", "0.4"}},
       [](const DerivedFighterStats& d) { return d.shield_efficiency; },
       0.4f},
  };
  for (const auto& c : cases) {
    Fighter f;
    f.raw_ship = c.ship;
    EXPECT_EQ(c.get(derive_fighter_stats(f)), c.expected) << c.what;
  }
  // The table row is searched as well as the ship map, which is empty here; the column title
  // normalizes to attackrunrange.
  Fighter f;
  f.raw_csv = {{"Attack Run Range", "1200"}};
  EXPECT_EQ(derive_fighter_stats(f).attack_run_range, 1200);
}

// The text is trimmed and compared without case, so " none " means no shield, as does a missing
// key. In the last row "hull.shieldType" sorts before "shieldType", so its empty text decides.
TEST(FighterDerived, ShieldText) {
  struct Case {
    TextMap ship;
    bool shield;
  } cases[] = {
      {{{"shieldType", " none "}}, false},
      {{{"shieldType", "NONE"}}, false},
      {{{"shieldType", "FRONT"}}, true},
      {{{"shield type", "omni"}}, true},
      {{}, false},
      // The first match in key order ends the text search even when it is empty.
      {{{"hull.shieldType", ""}, {"shieldType", "FRONT"}}, false},
  };
  for (const auto& c : cases) {
    Fighter f;
    f.raw_ship = c.ship;
    // The row with an empty map has no first element to dereference.
    EXPECT_EQ(derive_fighter_stats(f).has_shield, c.shield)
        << (c.ship.empty() ? "" : c.ship.begin()->second);
  }
}

// Range is capped, 25000 becoming 10000, but an infinite range becomes 0, not the cap. Negative
// and non-finite numbers also give 0, wing size is at least 1, and tier passes through unchanged,
// even -1. The largest int matches because both sides round to the same float.
TEST(FighterDerived, TableNumbersAreCleaned) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float op_cost, range, refit;
    int num;
    int tier;
    float want_op, want_range, want_refit, want_size;
  } cases[] = {
      {8, 25000, 10, 4, 0, 8, 10000, 10, 4},
      {-3, -1, -2, 0, -1, 0, 0, 0, 1},
      {inf, nan, nan, -2, 7, 0, 0, 0, 1},
      {nan, inf, inf, 2147483647, 1, 0, 0, 0, 2147483647.0f},
  };
  for (const auto& c : cases) {
    Fighter f;
    f.op_cost = c.op_cost;
    f.range = c.range;
    f.refit_time = c.refit;
    f.num = c.num;
    f.tier = c.tier;
    auto d = derive_fighter_stats(f);
    EXPECT_EQ(d.op_cost, c.want_op);
    EXPECT_EQ(d.range, c.want_range);
    EXPECT_EQ(d.refit_time, c.want_refit);
    EXPECT_EQ(d.wing_size, c.want_size);
    EXPECT_EQ(d.tier, c.tier);
    EXPECT_EQ(d.role_key, "DEFAULT");
    EXPECT_EQ(d.hitpoints, 0);
    EXPECT_FALSE(d.has_shield);
  }
}
