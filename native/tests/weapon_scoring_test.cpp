// Expected scores below were worked out independently of this code, step by step in
// binary32 arithmetic (one rounding per operation), from the statistics given here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "log_capture.hpp"
#include "temp_cwd.hpp"
#include "weapon/scoring/score.hpp"
#include "weapon_scoring_support.hpp"

using namespace hullscope::weapon;
using testing::UnorderedElementsAreArray;

namespace {

// The rows further down fill this by position, and nine floats in a row compile in any order, so a
// new or moved field has to be carried through each row.
struct Expected {
  float dps, burst, flux_eff, range, hit_eff, pd, utility, efficiency, total;
  const char* comment;
  const char* color;
};

// Scores are compared exactly, without a tolerance: they are rounded to one decimal, so they must
// equal the binary32 value nearest the literal, such as 62.6f. The trace adds the weapon id to a
// failure message, as the checks below are shared by several weapons.
void expect_item(const WeaponWithScore& item, const Expected& e) {
  SCOPED_TRACE(item.weapon.id);
  const ScoreBreakdown& s = item.score;
  EXPECT_EQ(s.dps_score, e.dps);
  EXPECT_EQ(s.burst_score, e.burst);
  EXPECT_EQ(s.flux_eff_score, e.flux_eff);
  EXPECT_EQ(s.range_score, e.range);
  EXPECT_EQ(s.hit_eff_score, e.hit_eff);
  EXPECT_EQ(s.pd_score, e.pd);
  EXPECT_EQ(s.utility_score, e.utility);
  EXPECT_EQ(s.efficiency_score, e.efficiency);
  EXPECT_EQ(s.total, e.total);
  EXPECT_EQ(s.comment, e.comment);
  EXPECT_EQ(item.color, e.color);
}

// A newline at the end adds no empty element, so the size of the result is the number of log
// lines; empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const char* tag) {
  std::vector<std::string> picked;
  for (const auto& l : lines)
    if (l.starts_with(tag)) picked.push_back(l);
  return picked;
}

// Three base-game kinetic guns and one mod gun, all medium ballistic: one group.
std::vector<Weapon> worked_example() {
  // b_gun is the only one with burst columns, c_gun the only one with spread columns, and m_gun
  // gives its accuracy as a number where the others use a word. The first three take "vanilla" as
  // their source by default, which lets them set the scales.
  return {
      make_weapon({{"id", "a_gun"},
                   {"damage/shot", "100"},
                   {"rof", "120"},
                   {"refire delay", "0.5"},
                   {"energy/shot", "50"},
                   {"range", "700"},
                   {"proj speed", "1000"},
                   {"accuracy", "HIGH"},
                   {"turn rate", "20"},
                   {"OPs", "8"}}),
      make_weapon({{"id", "b_gun"},
                   {"damage/shot", "200"},
                   {"rof", "600"},
                   {"burst size", "2"},
                   {"burst delay", "0.1"},
                   {"refire delay", "1"},
                   {"energy/shot", "150"},
                   {"range", "900"},
                   {"proj speed", "800"},
                   {"accuracy", "MEDIUM"},
                   {"turn rate", "10"},
                   {"OPs", "12"}}),
      make_weapon({{"id", "c_gun"},
                   {"damage/shot", "50"},
                   {"rof", "300"},
                   {"refire delay", "0.2"},
                   {"energy/shot", "20"},
                   {"range", "500"},
                   {"proj speed", "1200"},
                   {"accuracy", "LOW"},
                   {"turn rate", "30"},
                   {"OPs", "5"},
                   {"min spread", "5"},
                   {"spread per shot", "1"},
                   {"spread decay/sec", "10"},
                   {"max spread", "10"}}),
      make_weapon({{"id", "m_gun"},
                   {"damage/shot", "250"},
                   {"rof", "90"},
                   {"refire delay", "0.5"},
                   {"energy/shot", "100"},
                   {"range", "800"},
                   {"proj speed", "1100"},
                   {"accuracy", "85"},
                   {"turn rate", "25"},
                   {"OPs", "10"}},
                  "gunmod"),
  };
}

constexpr const char* kGrey = "#95a5a6";
constexpr const char* kGreen = "#2ecc71";
constexpr const char* kRed = "#e74c3c";

}  // namespace

TEST(WeaponScoring, WorkedExampleOfOneCalibrationGroup) {
  TempCwd cwd;  // score_weapons creates the default weights file here
  hullscope::testing_support::start_log_capture();
  // The folder name is relative, so the temporary working directory has to be in place before this
  // call.
  auto items = score_weapons("configs", worked_example());
  const std::string out = hullscope::testing_support::end_log_capture();
  // n=3 shows that m_gun stays out of the calibration although it shares slot and damage type with
  // the rest. The summary counts 2 groups while just one [calib] line is written, so one number
  // cannot be derived from the other.
  EXPECT_EQ(
      out,
      "[scoring] 已生成默认 weights_config.json: configs/weights_config.json\n"
      "[calib] L3 (CalibKey { slot: \"MEDIUM\", is_missile: false, damage_type: \"KINETIC\" }) "
      "n=3 dps=220.00 burst=125.00 flux=44.00 range=119.05 hit=173.91\n"
      "[scoring] 三层分组标定完成，共 2 个分组（排除 0 把 Threat/Unknown/System 武器）\n");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].weapon.id, "a_gun");
  EXPECT_EQ(items[3].weapon.id, "m_gun");
  EXPECT_EQ(items[3].weapon.raw_csv.at("accuracy"), "85");  // the record travels unchanged
  // In each column but pd, one of the three base-game guns stands at 100: b_gun in dps, burst,
  // flux, range and utility, c_gun in hit and efficiency. A total is not bounded by its parts:
  // b_gun reaches 100.6 with none of them above 100.
  expect_item(items[0], {55.0f, 25.0f, 66.0f, 79.9f, 96.0f, 0, 44.4f, 50.0f, 62.6f,
                         "中等强度，可作辅助。", kGrey});
  expect_item(items[1], {100.0f, 100.0f, 100.0f, 100.0f, 57.7f, 0, 100.0f, 60.6f, 100.6f,
                         "顶级武器，推荐主力使用。", kGreen});
  expect_item(items[2], {68.8f, 33.3f, 88.0f, 58.5f, 100.0f, 0, 51.4f, 100.0f, 75.5f,
                         "优秀武器，适合主力输出。", kGreen});
  // The mod gun beats the base game: scores above 100 grow logarithmically, and only a
  // mod weapon can be red.
  expect_item(items[3], {106.4f, 83.3f, 111.3f, 92.5f, 100.5f, 0, 49.3f, 100.0f, 104.0f,
                         "顶级武器，推荐主力使用。", kRed});
}

TEST(WeaponScoring, TotalIsSummedInBinary32) {
  // Rows whose totals land on a tie only in binary32: summing (or rounding) in binary64
  // gives 94.3 and 94.8 instead.
  WeightsConfig for_m{
      {"BALLISTIC", Weights{0.196f, 0.152f, 0.014f, 0.088f, 0.282f, 0.201f, 0.0f, 0.129f}}};
  WeightsConfig for_a{
      {"BALLISTIC", Weights{0.225f, 0.271f, 0.254f, 0.208f, 0.27f, 0.163f, 0.0f, 0.183f}}};
  hullscope::testing_support::start_log_capture();
  auto m = score_weapons_with_weights(worked_example(), for_m);
  auto a = score_weapons_with_weights(worked_example(), for_a);
  hullscope::testing_support::end_log_capture();
  EXPECT_EQ(m[3].score.total, 94.4f);
  EXPECT_EQ(a[0].score.total, 94.9f);
  EXPECT_EQ(a[0].color, kGreen);
}

// Rounding is to one decimal with halves going away from zero: 84.25f * 10 = 842.5 becomes 843 and
// then 84.3, and -0.05f becomes -0.1. 3e38f is finite, but ten times that overflows binary32, so
// it gives 0 as NaN and the infinities do; 1e30f still has room and comes back unchanged.
TEST(WeaponScoring, RoundingAndColours) {
  struct Case {
    float value, rounded;
  } cases[] = {
      {84.25f, 84.3f}, {84.35f, 84.4f},  // 84.35f x 10 is 843.5 in binary32
      {69.95f, 70.0f}, {90.04f, 90.0f}, {90.05f, 90.1f}, {-0.05f, -0.1f},  {0.04f, 0.0f},
      {1e30f, 1e30f},  {3e38f, 0.0f},   {NAN, 0.0f},     {INFINITY, 0.0f}, {-INFINITY, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hullscope::common::round_score(c.value), c.rounded) << c.value;

  // The rows sit on both sides of each limit, and a total equal to a limit keeps the lower colour:
  // 70.0 is grey and 70.1 green, and for a mod weapon 90.0 is green and 90.1 red. Base-game
  // weapons stop at green, even at 500.
  struct Colour {
    float total;
    bool vanilla;
    const char* color;
  } colours[] = {
      {70.0f, false, kGrey}, {70.1f, false, kGreen}, {90.0f, false, kGreen}, {90.1f, false, kRed},
      {90.1f, true, kGreen}, {70.0f, true, kGrey},   {500.0f, true, kGreen}, {0.0f, false, kGrey},
  };
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  for (const auto& c : colours)
    EXPECT_STREQ(weapon_name_colour(c.total, c.vanilla), c.color) << c.total << c.vanilla;
}

// Three base-game weapons are enough for a scale of their own, two are not. ENERGY in SMALL has
// three. KINETIC in SMALL has only k100 and k200, so it takes the scale of the slot's 2 + 3 = 5
// weapons. HIGH_EXPLOSIVE in LARGE has two, and so has its whole slot, so it falls through to the
// non-missile class with 5 + 2 = 7.
TEST(WeaponScoring, CalibrationFallsBackFromTypeToSlotToMissileClass) {
  // The parameter type is the damage type; the weapon type stays BALLISTIC. Damage per shot is the
  // one statistic that varies, so differences in dps score trace back to it.
  auto gun = [](const char* id, const char* dmg, const char* slot, const char* type,
                std::string source = "vanilla", hullscope::weapon::TextMap extra = {}) {
    hullscope::weapon::TextMap csv{{"id", id}, {"damage/shot", dmg}, {"refire delay", "1"}};
    // merge takes over only the keys that csv lacks, so extra can add columns but cannot replace
    // the three set above.
    csv.merge(extra);
    return make_weapon(csv, source, slot, "BALLISTIC", type);
  };
  std::vector<Weapon> weapons{
      gun("k100", "100", "SMALL", "KINETIC"),
      gun("k200", "200", "SMALL", "KINETIC"),
      gun("e50", "50", "SMALL", "ENERGY"),
      gun("e150", "150", "SMALL", "ENERGY"),
      gun("e300", "300", "SMALL", "ENERGY"),
      gun("h400", "400", "LARGE", "HIGH_EXPLOSIVE"),
      gun("h800", "800", "LARGE", "HIGH_EXPLOSIVE"),
      // Excluded base-game weapons and mod weapons never shape the scales.
      gun("threat", "10000", "SMALL", "KINETIC", "vanilla", {{"tech/manufacturer", "Threat"}}),
      gun("system", "10000", "SMALL", "ENERGY", "vanilla", {{"hints", "SYSTEM"}}),
      gun("mod_frag", "150", "SMALL", "FRAGMENTATION", "somemod"),
      gun("mod_med", "400", "MEDIUM", "KINETIC", "somemod"),
      gun("mod_big", "10000", "SMALL", "KINETIC", "somemod"),
  };
  hullscope::testing_support::start_log_capture();
  auto items = score_weapons_with_weights(std::move(weapons), {});
  const auto lines = lines_of(hullscope::testing_support::end_log_capture());

  // The calibration lines come in hash order.
  EXPECT_THAT(lines_with(lines, "[calib]"),
              UnorderedElementsAreArray<std::string>({
                  "[calib] L2-fallback (CalibKey { slot: \"SMALL\", is_missile: false, "
                  "damage_type: \"KINETIC\" }) → (SMALL, false) n=5",
                  "[calib] L3 (CalibKey { slot: \"SMALL\", is_missile: false, damage_type: "
                  "\"ENERGY\" }) n=3 dps=133.33 burst=100.00 flux=33.34 range=200.00 hit=1500.00",
                  "[calib] L1-fallback (CalibKey { slot: \"LARGE\", is_missile: false, "
                  "damage_type: \"HIGH_EXPLOSIVE\" }) → missile=false",
              }));
  // One diagnostic, three calibration lines and the summary. The diagnostic comes first because
  // the pass over the single weapons runs before the scales are worked out. Only mod_frag gets
  // one, though no weapon here has charge times, EMP or OPs.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "[scoring][ZERO][UTILITY] mod_frag | util<=0: chargeup+down=0s, emp=0, dmg/shot=150, "
            "op_cost=0");
  // The 2 excluded weapons are threat and system; mod weapons stay out of the scales too but are
  // not counted here.
  EXPECT_EQ(lines[4],
            "[scoring] 三层分组标定完成，共 5 个分组（排除 2 把 Threat/Unknown/System 武器）");

  ASSERT_EQ(items.size(), 12u);
  // With 300 as the top damage among the five SMALL weapons, the dps scores are 100/300 = 33.3,
  // 200/300 = 66.7 and 50/300 = 16.7. threat and system shape no scale but are still scored:
  // 10000/300 is 3333 percent, which the logarithmic growth brings down to 170.1. threat and
  // mod_big have equal numbers and differ in colour because only the second is a mod weapon.
  struct Case {
    const char* id;
    float dps, total;
    const char* color;
  } cases[] = {
      {"k100", 33.3f, 72.7f, kGreen},
      {"k200", 66.7f, 96.7f, kGreen},  // the slot's five weapons set the scale
      {"e50", 16.7f, 60.0f, kGrey},
      {"e150", 50.0f, 80.0f, kGreen},
      {"e300", 100.0f, 110.0f, kGreen},  // its own group of three
      {"h400", 33.3f, 62.5f, kGrey},
      {"h800", 66.7f, 79.0f, kGreen},  // all seven non-missile members set the scale
      {"threat", 170.1f, 157.9f, kGreen},
      {"system", 170.1f, 154.0f, kGreen},
      {"mod_frag", 50.0f, 61.9f, kGrey},  // no such type: the slot's _DEFAULT scales
      {"mod_med", 0.5f, 1.2f, kGrey},     // no base-game weapon in its slot: scales of 1
      {"mod_big", 170.1f, 157.9f, kRed},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(items[i].weapon.id, cases[i].id);
    EXPECT_EQ(items[i].score.dps_score, cases[i].dps) << cases[i].id;
    EXPECT_EQ(items[i].score.total, cases[i].total) << cases[i].id;
    EXPECT_EQ(items[i].color, cases[i].color) << cases[i].id;
  }
}

// A low hit score pulls down the whole total instead of costing just its own share. The rocket's
// total of 15.8 lies below each of its parts except pd, although five of them are above 58; the
// swarm, with a hit score of 100, reaches 101.0.
TEST(WeaponScoring, MissileTotalsFollowTheirHitEfficiency) {
  // emplace leaves an existing key alone, so a row that brought its own "OPs" would keep it. The
  // shared slot and damage type put the three base-game missiles into one group, just enough for a
  // scale of its own.
  auto missile = [](const char* id, std::string source, hullscope::weapon::TextMap stats) {
    stats.emplace("id", id);
    stats.emplace("OPs", "6");
    return make_weapon(std::move(stats), std::move(source), "SMALL", "MISSILE", "HIGH_EXPLOSIVE");
  };
  // Builds a new list for each call, since the two runs below each hand their list over to the
  // scorer.
  auto weapons = [&] {
    return std::vector<Weapon>{
        missile("harpoon", "vanilla",
                {{"damage/shot", "750"},
                 {"ammo", "4"},
                 {"refire delay", "6"},
                 {"proj speed", "700"},
                 {"range", "2000"},
                 {"turn rate", "40"},
                 {"proj hitpoints", "300"}}),
        missile("swarm", "vanilla",
                {{"damage/shot", "150"},
                 {"ammo", "20"},
                 {"refire delay", "1"},
                 {"proj speed", "900"},
                 {"range", "1600"},
                 {"turn rate", "60"},
                 {"aoe radius", "50"},
                 {"proj hitpoints", "100"},
                 {"burst size", "3"},
                 {"burst delay", "0.2"}}),
        missile("rocket", "vanilla",
                {{"damage/shot", "400"},
                 {"ammo", "8"},
                 {"refire delay", "2"},
                 {"proj speed", "500"},
                 {"range", "1200"},
                 {"explosion radius", "100"}}),
        missile("mod_torp", "torpmod",
                {{"damage/shot", "1200"},
                 {"ammo", "2"},
                 {"refire delay", "5"},
                 {"proj speed", "400"},
                 {"range", "1800"},
                 {"turn rate", "10"},
                 {"Explosion Radius", "150"},
                 {"proj hitpoints", "400"},
                 {"chargeup", "1.5"}}),
    };
  };
  hullscope::testing_support::start_log_capture();
  auto items = score_weapons_with_weights(weapons(), default_weights_config());
  auto lines = lines_of(hullscope::testing_support::end_log_capture());
  EXPECT_THAT(lines_with(lines, "[calib]"),
              testing::ElementsAre("[calib] L3 (CalibKey { slot: \"SMALL\", is_missile: true, "
                                   "damage_type: \"HIGH_EXPLOSIVE\" }) n=3 dps=124.44 burst=44.44 "
                                   "flux=62.31 range=54.30 hit=119.99"));
  ASSERT_EQ(items.size(), 4u);
  expect_item(items[0], {38.9f, 55.6f, 38.9f, 100.0f, 89.0f, 0, 100.0f, 38.9f, 62.4f,
                         "中等强度，可作辅助。 破甲出色。", kGrey});
  // The comment text is a verdict on the total followed by optional remarks. All four missiles
  // deal HIGH_EXPLOSIVE damage, but the swarm with 150 per shot lacks the armour remark that 400,
  // 750 and 1200 earn.
  expect_item(items[1], {100.0f, 100.0f, 100.0f, 82.2f, 100.0f, 0, 44.3f, 100.0f, 101.0f,
                         "顶级武器，推荐主力使用。", kGreen});
  expect_item(items[2], {62.2f, 29.6f, 62.3f, 58.4f, 30.6f, 0, 70.9f, 62.2f, 15.8f,
                         "较弱，偏向特定场景。 破甲出色。", kGrey});
  expect_item(items[3], {57.4f, 88.9f, 57.5f, 86.3f, 43.2f, 0, 94.6f, 57.4f, 34.3f,
                         "较弱，偏向特定场景。 破甲出色。 预热较长，AI不友好。", kGrey});

  // A hit weight of 1 divides the other seven by 0.01.
  WeightsConfig hit_only = default_weights_config();
  // Changes one field of the default row in place; the other seven weights stay as they were, so
  // the new totals come from the hit weight alone.
  hit_only["MISSILE"].hit_eff_weight = 1.0f;
  hullscope::testing_support::start_log_capture();
  auto boosted = score_weapons_with_weights(weapons(), hit_only);
  hullscope::testing_support::end_log_capture();
  // Totals this large show that the logarithmic growth above 100 applies to the single scores and
  // not to the total.
  const float totals[] = {5300.6f, 8586.5f, 1343.6f, 2917.1f};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(boosted[i].score.total, totals[i]) << i;
}

TEST(WeaponScoring, ScoresAboveHundredGrowLogarithmically) {
  // No base-game weapon: every scale is 1 and a score is its capped raw value.
  std::vector<Weapon> weapons;
  for (const char* dmg : {"60000", "80000", "120000"})  // raw dps 150, 200, 300
    weapons.push_back(make_weapon({{"damage/shot", dmg}, {"refire delay", "1"}}, "m", "SMALL",
                                  "ENERGY", "ENERGY"));
  hullscope::testing_support::start_log_capture();
  auto items = score_weapons_with_weights(std::move(weapons), {});
  // Only the end is compared, as diagnostics for single weapons may come before the summary.
  EXPECT_THAT(hullscope::testing_support::end_log_capture(),
              testing::EndsWith("[scoring] 三层分组标定完成，共 0 个分组（排除 0 把 "
                                "Threat/Unknown/System 武器）\n"));
  // The expected values follow 100 + 20 * ln(raw / 100): 150 gives 100 + 20 * 0.405 = 108.1, 200
  // gives 113.9 and 300 gives 122.0.
  EXPECT_EQ(items[0].score.dps_score, 108.1f);
  EXPECT_EQ(items[1].score.dps_score, 113.9f);
  EXPECT_EQ(items[2].score.dps_score, 122.0f);
  EXPECT_EQ(items[0].score.comment, "优秀武器，适合主力输出。 爆发极高。");

  hullscope::testing_support::start_log_capture();
  // An empty list is no error and still writes the summary line.
  EXPECT_TRUE(score_weapons_with_weights({}, {}).empty());
  EXPECT_EQ(hullscope::testing_support::end_log_capture(),
            "[scoring] 三层分组标定完成，共 0 个分组（排除 0 把 Threat/Unknown/System 武器）\n");
}

// A point defence hint is looked at before the weapon type and leads to the PD row, or to the
// built-in one if the file has none; DEFAULT is not asked. Other weapons try their type, then
// DEFAULT, then the built-in default row. The type is put into upper case for the lookup but the
// keys of the file are not, so "Energy" finds "ENERGY" and misses "energy".
TEST(WeaponScoring, WeightsRowChoice) {
  // Each row repeats a single number, so the few fields compared below are enough to tell which
  // row was chosen.
  const Weights distinct{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  const Weights other{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
  WeightsConfig full = default_weights_config();
  full["PD"] = distinct;
  full["ENERGY"] = other;
  const WeightsConfig default_only{{"DEFAULT", other}};
  const WeightsConfig lower_case{{"energy", distinct}, {"DEFAULT", other}};
  const WeightsConfig type_only{{"BALLISTIC", distinct}};
  const WeightsConfig untyped{{"", distinct}, {"DEFAULT", other}};
  // The one column given is the whole table row, so nothing else can influence the choice. The
  // mixed-case type makes the type rows check the change to upper case as well.
  auto pd_csv = [](const char* key, const char* value) {
    return make_weapon({{key, value}}, "vanilla", "SMALL", "Energy", "ENERGY");
  };
  Weapon wpn_hints = make_weapon({}, "vanilla", "SMALL", "Energy", "ENERGY");
  wpn_hints.raw_wpn = {{"hints", "PD"}};
  Weapon no_type = make_weapon({}, "vanilla", "SMALL", std::nullopt, "ENERGY");

  struct Case {
    const char* what;
    Weapon weapon;
    // Null stands for an empty configuration, which the loop below puts in its place.
    const WeightsConfig* config;
    Weights expected;
  } cases[] = {
      {"PD row of the file", pd_csv("hints", "PD"), &full, distinct},
      {"Hints, point_defense", pd_csv("Hints", "point_defense"), &full, distinct},
      {"NO_PD still reads as PD", pd_csv("hints", "NO_PD"), &full, distinct},
      {"HINTS is not a hints key", pd_csv("HINTS", "PD"), &full, other},
      {"hints only in the .wpn file", wpn_hints, &full, other},
      {"no PD row: the built-in one, not DEFAULT", pd_csv("hints", "PD"), &default_only,
       builtin_pd_weights()},
      {"empty file: the built-in PD row", pd_csv("hints", "PD"), nullptr, builtin_pd_weights()},
      {"type row", pd_csv("hints", "AUTOFIRE"), &full, other},
      {"a lower-case key is never chosen", pd_csv("id", "x"), &lower_case, other},
      {"no type row, no DEFAULT", pd_csv("id", "x"), &type_only, builtin_default_weights()},
      {"no type looks up the empty key", no_type, &untyped, distinct},
      {"empty file: the built-in DEFAULT row", pd_csv("id", "x"), nullptr,
       builtin_default_weights()},
  };
  const WeightsConfig empty;
  for (const auto& c : cases) {
    Weights w = weights_row_for(c.weapon, c.config ? *c.config : empty);
    EXPECT_EQ(w.dps_weight, c.expected.dps_weight) << c.what;
    EXPECT_EQ(w.utility_weight, c.expected.utility_weight) << c.what;
    EXPECT_EQ(w.pd_weight, c.expected.pd_weight) << c.what;
    EXPECT_EQ(w.efficiency_weight, c.expected.efficiency_weight) << c.what;
  }
}

// The same weapon is scored under different configurations, so a change in its total can only come
// from the weights. The first three configurations agree because each ends up with the built-in PD
// row: by having no rows, by having only DEFAULT, and by naming it outright.
TEST(WeaponScoring, PointDefenceIsScoredWithItsRow) {
  auto weapons = [] {
    return std::vector<Weapon>{make_weapon({{"id", "flak"},
                                            {"hints", "PD"},
                                            {"damage/shot", "40"},
                                            {"rof", "600"},
                                            {"range", "400"},
                                            {"proj speed", "900"},
                                            {"energy/shot", "10"},
                                            {"refire delay", "0.1"}},
                                           "pdmod", "SMALL", "BALLISTIC", "FRAGMENTATION")};
  };
  auto total_with = [&](const WeightsConfig& config) {
    hullscope::testing_support::start_log_capture();
    auto items = score_weapons_with_weights(weapons(), config);
    hullscope::testing_support::end_log_capture();
    // With a pd score of 0 the pd weight would have no effect on the total, and the comparisons
    // below would say little about the row chosen.
    EXPECT_GT(items[0].score.pd_score, 0.0f);
    return items[0].score.total;
  };
  const float builtin = total_with({});
  EXPECT_EQ(total_with({{"DEFAULT", builtin_default_weights()}}), builtin);
  EXPECT_EQ(total_with({{"PD", builtin_pd_weights()}, {"BALLISTIC", builtin_default_weights()}}),
            builtin);
  // The opposite check: a PD row in the file does replace the built-in one. The last comparison
  // shows that the same does not hold for DEFAULT, whose row is passed over for this weapon.
  EXPECT_NE(total_with({{"PD", builtin_default_weights()}}), builtin);
  EXPECT_NE(total_with({{"DEFAULT", builtin_pd_weights()}}),
            total_with({{"PD", builtin_default_weights()}}));
}

TEST(WeaponScoring, AnUnreadableWeightsFileFallsBackToTheBuiltInRows) {
  TempCwd cwd;
  std::filesystem::create_directories("configs");
  // The comma before the closing brace makes this invalid JSON. The stream is a temporary and
  // closes at the end of the statement, so the whole text is on disk before score_weapons reads
  // it.
  std::ofstream("configs/weights_config.json") << "{\"BALLISTIC\": [1, 1, 1, 1, 1, 1, 1, 1],}";
  hullscope::testing_support::start_log_capture();
  auto items = score_weapons("configs", worked_example());
  auto lines = lines_of(hullscope::testing_support::end_log_capture());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[scoring] 权重加载失败，使用默认: 解析 weights_config.json 失败");
  hullscope::testing_support::start_log_capture();
  // An empty configuration means the built-in rows, so this run gives the totals the fallback has
  // to match.
  auto builtin = score_weapons_with_weights(worked_example(), {});
  hullscope::testing_support::end_log_capture();
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].score.total, builtin[i].score.total);
  // The broken file is left for the user to mend.
  std::ifstream in("configs/weights_config.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\"BALLISTIC\": [1, 1, 1, 1, 1, 1, 1, 1],}");
}

TEST(WeaponScoring, LongListsKeepTheirLinesAndItemsInWeaponOrder) {
  // Above 256 weapons the first pass runs on several threads; its lines and items must
  // come out as a one-by-one run gives them. Mod weapons only, so nothing is calibrated
  // and slices of the list score alike.
  auto weapons = [](size_t from, size_t to) {
    std::vector<Weapon> list;
    for (size_t i = from; i < to; ++i) {
      const std::string id = "w" + std::to_string(i);
      // Every third weapon, starting with w0, has no damage column, which spreads the diagnostic
      // lines over the whole list and makes a wrong order show up.
      list.push_back(i % 3 == 0
                         ? make_weapon({{"id", id}}, "mod")  // zero damage: diagnostics
                         : make_weapon({{"id", id}, {"damage/shot", std::to_string(i)}}, "mod"));
    }
    return list;
  };
  // Each scoring call ends with one summary line, so the whole run has one and the five slices
  // have five. They have to go before the lines can be compared; pop_back relies on that line
  // being there.
  auto diagnostics = [](const std::string& out) {
    auto lines = lines_of(out);
    lines.pop_back();  // the summary line
    return lines;
  };
  constexpr size_t kCount = 1000;
  hullscope::testing_support::start_log_capture();
  auto whole = score_weapons_with_weights(weapons(0, kCount), {});
  const auto whole_lines = diagnostics(hullscope::testing_support::end_log_capture());

  std::vector<std::string> slice_lines;
  std::vector<WeaponWithScore> slices;
  // Slices of 200 stay below the limit of 256 and so run one by one. kCount has to be a multiple
  // of 200, or the last slice would add weapons that the whole list does not have.
  for (size_t from = 0; from < kCount; from += 200) {
    hullscope::testing_support::start_log_capture();
    auto part = score_weapons_with_weights(weapons(from, from + 200), {});
    auto lines = diagnostics(hullscope::testing_support::end_log_capture());
    slice_lines.insert(slice_lines.end(), lines.begin(), lines.end());
    for (auto& item : part) slices.push_back(std::move(item));
  }
  // Keeps the comparison from passing on two empty lists. From 0 to 999 there are 334 multiples of
  // three, and 1000 / 3 is 333, so one line for each weapon without damage is just enough.
  ASSERT_GT(slice_lines.size(), kCount / 3);
  EXPECT_EQ(whole_lines, slice_lines);
  ASSERT_EQ(whole.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    // ASSERT ends the test at the first weapon out of place, since each later comparison by index
    // would then fail as well.
    ASSERT_EQ(whole[i].weapon.id, "w" + std::to_string(i));
    EXPECT_EQ(whole[i].score.total, slices[i].score.total) << i;
    EXPECT_EQ(whole[i].score.comment, slices[i].score.comment) << i;
  }
}
