// Expected values come from an independent binary32 model of the formulas
// (models/fighter_scoring_model.py: each operation rounded to binary32 at once); its
// wings are the ones built here, in the same order.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fighter/scoring/score.hpp"
#include "log_capture.hpp"
#include "temp_cwd.hpp"

using namespace hullscope::fighter;

namespace {

// Inputs of one test wing. The tables below use designated initializers, which must follow the
// declaration order, so moving a field here stops them compiling. A field that a row leaves out
// stays zero, false or empty, apart from num at 1 and vanilla at true.
struct Stats {
  std::string role;
  int num = 1;
  float op = 0;
  int tier = 0;
  float refit = 0, range = 0, arr = 0, hp = 0, armor = 0, speed = 0, acc = 0, turn = 0, fcap = 0,
        fdis = 0;
  bool shield = false;
  float shield_eff = 0, arc = 0;
  std::string desc = {}, formation = {};
  bool vanilla = true;
};

// Gives the shortest decimal text that reads back as the same binary32 value, so a stat loses no
// bits on its way through the raw string maps. to_chars adds no terminator, hence the string ends
// at r.ptr.
std::string text(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Spreads a row over the typed fields, raw_csv and raw_ship. Attack run range, hull, flux and
// shield numbers are passed as text alone, and an unset one is stored as "0" rather than left out.
Fighter wing(const Stats& s) {
  Fighter f;
  f.id = s.role + "_" + std::to_string(s.num);
  f.source = s.vanilla ? "vanilla" : "some_mod";
  f.role = s.role;
  f.role_desc = s.desc;
  f.formation = s.formation;
  f.op_cost = s.op;
  f.num = s.num;
  f.refit_time = s.refit;
  f.range = s.range;
  f.tier = s.tier;
  f.raw_csv = {{"id", f.id}, {"attack run range", text(s.arr)}};
  f.raw_ship = {{"hitpoints", text(s.hp)},         {"armorRating", text(s.armor)},
                {"maxSpeed", text(s.speed)},       {"acceleration", text(s.acc)},
                {"maxTurnRate", text(s.turn)},     {"fluxCapacity", text(s.fcap)},
                {"fluxDissipation", text(s.fdis)}, {"shieldEfficiency", text(s.shield_eff)},
                {"shieldArc", text(s.arc)}};
  // A wing without a shield has no shieldType key at all, although shieldEfficiency and shieldArc
  // are written for it as well.
  if (s.shield) f.raw_ship["shieldType"] = "FRONT";
  return f;
}

// Raw values, scales or unrounded scores.
std::vector<float> values(const FighterDimensionValues& v) { return {v.begin(), v.end()}; }

// Must list the scores in the order of the dimension array, so that rows for both overloads are
// laid out alike. The total and the comment are checked separately.
std::vector<float> values(const FighterScoreBreakdown& v) {
  return {v.offense_score, v.survivability_score, v.mobility_score,  v.projection_score,
          v.uptime_score,  v.utility_score,       v.efficiency_score};
}

const std::vector<Stats> kRawCases = {
    {.role = "FIGHTER",
     .num = 2,
     .op = 8,
     .tier = 1,
     .refit = 10,
     .range = 4000,
     .hp = 300,
     .armor = 50,
     .speed = 300,
     .acc = 400,
     .turn = 200,
     .fcap = 100,
     .fdis = 20,
     .desc = "Escort fighter",
     .formation = "V"},
    {.role = "INTERCEPTOR", .num = 2, .op = 6},
    {.role = "BOMBER",
     .num = 3,
     .op = 15,
     .tier = 3,
     .refit = 17.5f,
     .range = 6000,
     .arr = 2600,
     .hp = 1100,
     .armor = 220,
     .speed = 160,
     .acc = 120,
     .turn = 70,
     .fcap = 700,
     .fdis = 90,
     .shield = true,
     .shield_eff = 0.6f,
     .arc = 90,
     .desc = "Strike torpedo bomber",
     .formation = "Claw"},
    {.role = "SUPPORT",
     .num = 5,
     .op = 10,
     .tier = 6,
     .refit = 0,
     .range = 10000,
     .hp = 520,
     .armor = 40,
     .speed = 210,
     .acc = 260,
     .turn = 95,
     .fcap = 2600,
     .fdis = 330,
     .shield = true,
     .shield_eff = 0,
     .arc = 360,
     .desc = "New ECM support",
     .formation = "box"},
    {.role = "DRONE",
     .num = 1,
     .op = 1,
     .tier = 0,
     .refit = 3.3f,
     .range = 777,
     .hp = 45.5f,
     .armor = 1.25f,
     .speed = 433,
     .acc = 611,
     .turn = 355,
     .shield = true,
     .shield_eff = 2.5f,
     .arc = 45,
     .desc = "Interceptor screen"},
    {.role = "FIGHTER",
     .num = 3,
     .op = 7.3f,
     .tier = 2,
     .refit = 11.7f,
     .range = 4321,
     .arr = 1234,
     .hp = 1234.5f,
     .armor = 321.7f,
     .speed = 187.3f,
     .acc = 233.1f,
     .turn = 151.9f,
     .fcap = 1777,
     .fdis = 211.3f,
     .shield = true,
     .shield_eff = 0.7f,
     .arc = 150,
     .desc = "escort",
     .formation = "Claw"},
    {.role = "BOMBER",
     .num = 4,
     .op = 16.6f,
     .tier = 4,
     .refit = 19.9f,
     .range = 5555,
     .hp = 987.6f,
     .armor = 543.2f,
     .speed = 123.4f,
     .acc = 98.7f,
     .turn = 65.4f,
     .fcap = 1111,
     .fdis = 99.9f},
    {.role = "INTERCEPTOR",
     .num = 6,
     .op = 5.5f,
     .tier = 5,
     .refit = 7.7f,
     .range = 2222,
     .hp = 155.5f,
     .armor = 33.3f,
     .speed = 456.7f,
     .acc = 567.8f,
     .turn = 289.1f,
     .shield = true,
     .shield_eff = 1.3f,
     .arc = 200},
    {.role = "ASSAULT",
     .num = 2,
     .op = 9,
     .tier = 1,
     .refit = 12,
     .range = 3000,
     .hp = 600,
     .armor = 169,
     .speed = 200,
     .acc = 250,
     .turn = 130},
};

// The wings reach their scales in different ways. The first three are base-game FIGHTERs in N1_2
// and use that group. The FIGHTER of 4 and the two base-game BOMBERs are alone in their buckets
// and use the role's sample. The lone INTERCEPTOR is measured against itself. The mod SUPPORT has
// no base-game sample and the mod ASSAULT of 6 has a single one in another bucket, so both stay at
// scale 1. Mod wings are scored but do not enter the samples.
const std::vector<Stats> kScoreCases = {
    {.role = "FIGHTER",
     .num = 2,
     .op = 8,
     .tier = 1,
     .refit = 10,
     .range = 4000,
     .hp = 300,
     .armor = 50,
     .speed = 300,
     .acc = 400,
     .turn = 200,
     .fcap = 100,
     .fdis = 20,
     .desc = "Escort fighter",
     .formation = "V"},
    {.role = "FIGHTER",
     .num = 2,
     .op = 6,
     .tier = 2,
     .refit = 8,
     .range = 3500,
     .hp = 250,
     .armor = 40,
     .speed = 320,
     .acc = 420,
     .turn = 210},
    {.role = "FIGHTER",
     .num = 1,
     .op = 10,
     .tier = 1,
     .refit = 12,
     .range = 4200,
     .hp = 420,
     .armor = 80,
     .speed = 280,
     .acc = 380,
     .turn = 180,
     .fcap = 200,
     .fdis = 35},
    {.role = "FIGHTER",
     .num = 4,
     .op = 12,
     .tier = 2,
     .refit = 15,
     .range = 4000,
     .hp = 350,
     .armor = 60,
     .speed = 260,
     .acc = 330,
     .turn = 160},
    {.role = "BOMBER",
     .num = 2,
     .op = 14,
     .tier = 3,
     .refit = 20,
     .range = 6000,
     .arr = 2500,
     .hp = 900,
     .armor = 180,
     .speed = 170,
     .acc = 130,
     .turn = 80,
     .desc = "Strike bomber"},
    {.role = "BOMBER",
     .num = 3,
     .op = 18,
     .tier = 3,
     .refit = 25,
     .range = 6500,
     .hp = 1200,
     .armor = 250,
     .speed = 150,
     .acc = 110,
     .turn = 60,
     .shield = true,
     .shield_eff = 0.8f,
     .arc = 120,
     .desc = "Torpedo bomber"},
    {.role = "INTERCEPTOR",
     .num = 4,
     .op = 8,
     .refit = 6,
     .range = 3000,
     .hp = 180,
     .armor = 20,
     .speed = 400,
     .acc = 550,
     .turn = 260,
     .desc = "Intercept"},
    {.role = "FIGHTER",
     .num = 2,
     .op = 9,
     .tier = 1,
     .refit = 9,
     .range = 4500,
     .hp = 500,
     .armor = 100,
     .speed = 350,
     .acc = 450,
     .turn = 230,
     .fcap = 400,
     .fdis = 60,
     .desc = "Escort",
     .vanilla = false},
    {.role = "BOMBER",
     .num = 6,
     .op = 20,
     .refit = 30,
     .range = 7000,
     .hp = 1500,
     .armor = 300,
     .speed = 140,
     .acc = 100,
     .turn = 50,
     .vanilla = false},
    {.role = "SUPPORT",
     .num = 3,
     .op = 7,
     .refit = 10,
     .range = 2500,
     .hp = 260,
     .armor = 30,
     .speed = 240,
     .acc = 300,
     .turn = 150,
     .desc = "EW support",
     .vanilla = false},
    {.role = "ASSAULT",
     .num = 1,
     .op = 11,
     .refit = 14,
     .range = 3800,
     .hp = 600,
     .armor = 90,
     .speed = 230,
     .acc = 260,
     .turn = 120},
    {.role = "ASSAULT",
     .num = 6,
     .op = 11,
     .refit = 14,
     .range = 3800,
     .hp = 600,
     .armor = 90,
     .speed = 230,
     .acc = 260,
     .turn = 120,
     .vanilla = false},
};

// Keeps the order of the table, so one index serves for the case, the wing, its raw values and its
// expected row.
std::vector<Fighter> wings(const std::vector<Stats>& cases) {
  std::vector<Fighter> out;
  for (const auto& s : cases) out.push_back(wing(s));
  return out;
}

}  // namespace

// EXPECT_EQ on float vectors uses == without a tolerance, so regrouping a sum in the formulas or
// carrying an intermediate result in double can change a last digit and fail a row.
TEST(FighterRawValues, MatchTheBinary32Model) {
  // The dimensions stand in the order that values() gives. The two escort FIGHTERs show the
  // formation bonus: utility is 1.07 with V and 1.12 with Claw, 0.05 more.
  const std::vector<std::vector<float>> expected = {
      {1.4656111f, 0.18466562f, 1.6720778f, 0.8000001f, 0.9066667f, 1.0699999f, 1.6126629f},
      {0.6143812f, 0.47568282f, 1.1f, 0.0f, 0.81666666f, 1.0f, 1.30634f},
      {3.7621799f, 0.93105227f, 0.62181824f, 1.0208001f, 0.72978574f, 1.03f, 1.4946401f},
      {2.0652616f, 0.8062676f, 1.0743506f, 2.0f, 1.4760001f, 1.4f, 1.8412412f},
      {0.26156247f, 0.04569643f, 2.4575f, 0.1554f, 1.5699999f, 1.0699999f, 4.553107f},
      {1.9191104f, 1.2228954f, 1.056091f, 0.61724f, 1.0115385f, 1.1199999f, 2.2148874f},
      {5.2214546f, 1.3333918f, 0.5030561f, 1.2221f, 0.8539867f, 0.9f, 1.7828925f},
      {2.5074682f, 0.26702777f, 2.6543002f, 0.42218f, 1.8012987f, 1.0f, 3.6382656f},
      {1.4965433f, 0.43043736f, 1.0834415f, 0.6f, 0.81666666f, 0.95f, 1.3418584f},
  };
  // Has to be fatal, since the loop indexes expected by the position in kRawCases.
  ASSERT_EQ(expected.size(), kRawCases.size());
  for (size_t i = 0; i < kRawCases.size(); ++i) {
    SCOPED_TRACE(kRawCases[i].role);
    EXPECT_EQ(values(fighter_raw_values(derive_fighter_stats(wing(kRawCases[i])))), expected[i]);
  }
}

TEST(FighterScoring, ScoresTotalsAndCommentsMatchTheBinary32Model) {
  // Scales of the base-game FIGHTERs in N1_2. In a sample of three the 90th percentile is the
  // largest value, so offense gives 100 / 1.4656111 = 68.23093 and utility 100 / 1.07 = 93.45795.
  const std::vector<float> fighter_pair_scales = {68.23093f, 467.78934f, 56.55527f, 119.047615f,
                                                  96.0f,     93.45795f,  53.493233f};
  struct Expected {
    std::vector<float> scores;
    float total;
    const char* comment;
  };
  const std::vector<Expected> expected = {
      {{100.0f, 86.4f, 94.6f, 95.2f, 87.0f, 100.0f, 86.3f},
       93.2f,
       "顶级战机联队，综合表现非常强。"},
      {{72.0f, 68.4f, 100.0f, 83.3f, 100.0f, 88.8f, 100.0f},
       84.3f,
       "优秀战机联队，可稳定担任主力。"},
      {{61.0f, 100.0f, 88.3f, 100.0f, 64.3f, 88.8f, 53.3f},
       78.4f,
       "优秀战机联队，可稳定担任主力。"},
      {{100.0f, 100.0f, 79.4f, 95.2f, 100.0f, 88.8f, 100.0f},
       95.5f,
       "顶级战机联队，综合表现非常强。"},
      {{50.4f, 58.1f, 100.0f, 70.8f, 83.1f, 100.0f, 74.6f},
       68.2f,
       "中上强度，适合补足特定战术位。"},
      {{100.0f, 100.0f, 85.2f, 100.0f, 100.0f, 100.0f, 100.0f},
       98.8f,
       "顶级战机联队，综合表现非常强。"},
      {{100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
       100.0f,
       "顶级战机联队，综合表现非常强。"},
      {{104.5f, 109.1f, 101.6f, 101.4f, 92.8f, 100.0f, 91.9f},
       101.6f,
       "顶级战机联队，综合表现非常强。"},
      {{116.9f, 107.0f, 77.8f, 101.5f, 110.3f, 91.8f, 112.1f},
       106.7f,
       "顶级战机联队，综合表现非常强。"},
      {{1.2f, 0.2f, 1.3f, 0.5f, 1.2f, 1.4f, 1.6f},
       1.0f,
       "偏弱或场景受限，建议谨慎投入。 生存性偏低，需控制接敌时机。"},
      {{100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f},
       100.0f,
       "顶级战机联队，综合表现非常强。"},
      {{4.9f, 0.5f, 1.2f, 0.8f, 1.5f, 1.0f, 2.5f},
       2.0f,
       "偏弱或场景受限，建议谨慎投入。 生存性偏低，需控制接敌时机。"},
  };
  auto fighters = wings(kScoreCases);
  std::vector<FighterDimensionValues> raws;
  for (const auto& f : fighters) raws.push_back(fighter_raw_values(derive_fighter_stats(f)));
  // The calibration takes pointers into raws, so raws has to be complete by now: a later push_back
  // could move the elements.
  EXPECT_EQ(values(calibrate_fighter_dims({&raws[0], &raws[1], &raws[2]})), fighter_pair_scales);

  auto scored = score_fighters_with_weights(fighters, default_fighter_weights());
  ASSERT_EQ(scored.size(), expected.size());
  for (size_t i = 0; i < scored.size(); ++i) {
    SCOPED_TRACE(i);
    // The result keeps the input order and is not sorted by score.
    EXPECT_EQ(scored[i].fighter.id, fighters[i].id);
    EXPECT_EQ(values(scored[i].score), expected[i].scores);
    EXPECT_EQ(scored[i].score.total, expected[i].total);
    EXPECT_EQ(scored[i].score.comment, expected[i].comment);
  }
}

// The unrounded scores and totals, under the scales of the wing's group: the own group of
// the three base-game FIGHTER pairs, the FIGHTER role for its lone N3_4 wing, the BOMBER
// role for every bomber.
TEST(FighterScoring, UnroundedScoresAndTotalsMatchTheBinary32Model) {
  struct Expected {
    std::vector<float> scores;
    float total;
  };
  // Some entries at the top of their sample read 99.99999 instead of 100: the scale 100 / value is
  // rounded to binary32 first, and multiplying it back rounds again.
  const std::vector<Expected> expected = {
      {{100.0f, 86.384605f, 94.56481f, 95.2381f, 87.04f, 100.0f, 86.266556f}, 93.17963f},
      {{71.982956f, 68.353035f, 100.0f, 83.333336f, 100.0f, 88.78505f, 100.0f}, 84.34622f},
      {{61.031364f, 100.0f, 88.32171f, 100.0f, 64.32f, 88.78505f, 53.30984f}, 78.37612f},
      {{100.0f, 100.0f, 79.37936f, 95.2381f, 100.0f, 88.78505f, 100.0f}, 95.456375f},
      {{50.39915f, 58.09593f, 99.99999f, 70.76923f, 83.115746f, 100.0f, 74.64874f}, 68.19145f},
      {{100.0f, 100.0f, 85.20451f, 99.99999f, 100.0f, 100.0f, 100.0f}, 98.81636f},
      {{99.99999f, 100.0f, 99.99999f, 100.0f, 100.0f, 100.0f, 100.0f}, 100.0f},
      {{104.47242f, 109.13555f, 101.642075f, 101.379875f, 92.8f, 100.0f, 91.90428f}, 101.56198f},
      {{116.90547f, 107.04532f, 77.80679f, 101.48218f, 110.26868f, 91.83673f, 112.09145f},
       106.66329f},
      {{1.2115834f, 0.16052985f, 1.2915585f, 0.5f, 1.1772001f, 1.35f, 1.627128f}, 1.0205091f},
      {{100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f}, 100.0f},
      {{4.8760552f, 0.50549483f, 1.1600649f, 0.76f, 1.4857143f, 0.95f, 2.5221968f}, 2.0496483f},
  };
  auto fighters = wings(kScoreCases);
  std::vector<FighterDimensionValues> raws;
  for (const auto& f : fighters) raws.push_back(fighter_raw_values(derive_fighter_stats(f)));
  // Rebuilds by hand the scales that the scoring picks for itself, so that the unrounded results
  // can be compared too.
  const FighterScales pairs = calibrate_fighter_dims({&raws[0], &raws[1], &raws[2]});
  // The role's sample holds the three small wings as well as the one of 4. The mod FIGHTER,
  // raws[7], stays out.
  const FighterScales fighters_all =
      calibrate_fighter_dims({&raws[0], &raws[1], &raws[2], &raws[3]});
  // The mod BOMBER, raws[8], is not in the sample but is scored under its scales, so it can pass
  // 100: its offense is 116.90547.
  const FighterScales bombers = calibrate_fighter_dims({&raws[4], &raws[5]});
  const auto weights = default_fighter_weights();
  const std::pair<size_t, const FighterScales*> cases[] = {
      {0, &pairs},        {1, &pairs},   {2, &pairs},   {7, &pairs},
      {3, &fighters_all}, {4, &bombers}, {5, &bombers}, {8, &bombers}};
  for (auto [i, scales] : cases) {
    SCOPED_TRACE(i);
    const FighterDimensionValues v = fighter_dimension_scores(raws[i], *scales);
    EXPECT_EQ(values(v), expected[i].scores);
    // at() throws for a role without a row of its own; it has no fallback to DEFAULT as
    // weights_row_for does.
    EXPECT_EQ(fighter_total(v, weights.at(kScoreCases[i].role)), expected[i].total);
  }
}

// Pins which sample value sets the scale. Counted from zero in ascending order, the picked
// position is 0.9 times the count: 9 of 10, 18 of 20, 90 of 100. For 21 values 18.9 becomes 19,
// the value there is 20 and the scale 100 / 20 = 5.
TEST(FighterCalibration, NinetiethPercentileIndexAndKeptValues) {
  // The samples differ in offense alone: {v} fills the first dimension and leaves the others at
  // zero. The pointers are collected in a second loop, because growing raws could leave earlier
  // ones dangling.
  auto scale_of = [](std::vector<float> offense) {
    std::vector<FighterDimensionValues> raws;
    for (float v : offense) raws.push_back({v});
    FighterSampleRefs refs;
    for (const auto& r : raws) refs.push_back(&r);
    return calibrate_fighter_dims(refs);
  };
  auto count_up = [](int n) {
    std::vector<float> v;
    for (int i = n; i >= 1; --i) v.push_back(static_cast<float>(i));  // order does not matter
    return v;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The scale is 100 divided by the picked value, so infinity gives 0. If no value is left after
  // the drop the scale is 1, which leaves raw values as they are. 0.000001 is dropped as too
  // small, like zero and negatives.
  struct Case {
    const char* what;
    std::vector<float> values;
    float scale;
  } cases[] = {
      {"empty", {}, 1},
      {"all zero or negative", {0, -4, 0.000001f}, 1},
      {"one value", {50}, 2},
      {"ten: the largest", count_up(10), 10},
      {"twenty: the second largest", count_up(20), 100.0f / 19.0f},
      {"twenty-one", count_up(21), 5},
      {"a hundred: the 91st smallest", count_up(100), 100.0f / 91.0f},
      {"zeros and NaN drop out", {0, nan, 0, 5}, 20},
      {"infinity stays in", {inf, 3}, 0},
  };
  for (const auto& c : cases) {
    FighterScales s = scale_of(c.values);
    EXPECT_EQ(s[kOffense], c.scale) << c.what;
    EXPECT_EQ(s[kSurvivability], 1.0f) << c.what;  // every other dimension is all 0 here
  }
  // A group of one is calibrated on its own value, 100 / 50 = 2. A group without samples still
  // gets an entry, with the neutral scale 1.
  std::vector<FighterDimensionValues> one(1);
  one[0][kSurvivability] = 50;
  auto stats = fighter_group_stats({{"SOLO", {&one[0]}}, {"NONE", {}}});
  EXPECT_EQ(stats.at("SOLO")[kSurvivability], 2);
  EXPECT_EQ(stats.at("NONE")[kOffense], 1);
}

TEST(FighterScoringRules, BucketsFlagsRowsAndCaps) {
  // The size is compared as a float: 2.5 already belongs to N3_4 and is not cut down to 2.
  EXPECT_EQ(size_bucket(1), "N1_2");
  EXPECT_EQ(size_bucket(2), "N1_2");
  EXPECT_EQ(size_bucket(2.5f), "N3_4");
  EXPECT_EQ(size_bucket(4), "N3_4");
  EXPECT_EQ(size_bucket(5), "N5P");
  // Letter case is ignored, but the rest must match in full: a trailing space is not trimmed, and
  // the dotted capital İ does not count as an I.
  EXPECT_TRUE(is_vanilla_source("Vanilla"));
  EXPECT_TRUE(is_vanilla_source("VANILLA"));
  EXPECT_FALSE(is_vanilla_source("vanilla "));
  EXPECT_FALSE(is_vanilla_source("VANİLLA"));

  const Weights builtin = builtin_fighter_weights();
  const Weights one{1, 1, 1, 1, 1, 1, 1}, two{2, 2, 2, 2, 2, 2, 2};
  // The lookup goes from the exact role to DEFAULT to the built-in weights. Keys are
  // case-sensitive, so a "bomber" row does not serve BOMBER. The offense weight alone tells which
  // row was picked: 1, 2 or the built-in one.
  struct RowCase {
    const char* role;
    FighterWeightsConfig config;
    float offense;
  } rows[] = {
      {"BOMBER", {}, builtin.offense_weight},
      {"BOMBER", {{"BOMBER", one}, {"DEFAULT", two}}, 1},
      {"BOMBER", {{"bomber", one}, {"DEFAULT", two}}, 2},
      {"BOMBER", {{"bomber", one}}, builtin.offense_weight},
  };
  for (const auto& r : rows)
    EXPECT_EQ(weights_row_for(r.role, r.config).offense_weight, r.offense) << r.role;

  // raw * scale is held at 0 from below and grows slowly above 100. The expected numbers there fit
  // 100 + 20 * ln(x / 100): 150 gives 100 + 8.109, rounded to 108.1, and 400 gives 127.7.
  struct CapCase {
    float raw, scale, rounded;
  } caps[] = {{100, 1, 100.0f}, {150, 1, 108.1f}, {200, 1, 113.9f},   {400, 1, 127.7f},
              {-3, 1, 0.0f},    {5, 0, 0.0f},     {0.5f, 200, 100.0f}};
  for (const auto& c : caps)
    EXPECT_EQ(hullscope::common::round_score(fighter_dimension_score(c.raw, c.scale)), c.rounded)
        << c.raw;
  EXPECT_EQ(hullscope::common::round_score(std::numeric_limits<float>::infinity()), 0.0f);
  // Halves round away from zero: 0.25 * 10 is exactly 2.5 in binary, which becomes 3 and then 0.3.
  EXPECT_EQ(hullscope::common::round_score(0.25f), 0.3f);
  EXPECT_EQ(hullscope::common::round_score(-0.25f), -0.3f);
  // Finite, but beyond about 3.4e37 the tenfold overflows.
  EXPECT_EQ(hullscope::common::round_score(4e37f), 0.0f);
  EXPECT_EQ(hullscope::common::round_score(-std::numeric_limits<float>::max()), 0.0f);
  EXPECT_EQ(hullscope::common::round_score(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  // 3e37 * 10 is 3e38, still below the binary32 limit of about 3.4e38, so the value survives. The
  // check asks for the magnitude, not the last digit.
  EXPECT_GT(hullscope::common::round_score(3e37f), 2.9e37f);
}

TEST(FighterScoring, ATotalWhoseRoundingOverflowsIsStoredAsZero) {
  // Alone in its group the wing scores 100 on every dimension: a total of 1e38.
  const FighterWeightsConfig absurd{{"DEFAULT", Weights{1e36f, 0, 0, 0, 0, 0, 0}}};
  // The FIGHTER has no row of its own and takes DEFAULT. Its total is finite, but ten times that
  // is not, so 0 is stored. The comment is graded by the unrounded total and stays in the top
  // band.
  auto scored = score_fighters_with_weights(wings({kScoreCases[0]}), absurd);
  ASSERT_EQ(scored.size(), 1u);
  EXPECT_EQ(scored[0].score.total, 0.0f);
  EXPECT_EQ(scored[0].score.offense_score, 100.0f);
  EXPECT_EQ(scored[0].score.comment, "顶级战机联队，综合表现非常强。");
}

// Fixes the grading bands at their edges: 90 opens the top one, 60 and 45 open two lower ones, and
// 44.99 falls to the lowest. NaN compares false with each bound and ends in the lowest band too.
TEST(FighterScoringRules, Comments) {
  struct Case {
    float total;
    const char* role;
    // Low values here append notes, joined by a space. An INTERCEPTOR gets one for offense below
    // 55, a BOMBER one for weak uptime (54 here), and survivability below 50 adds another. The
    // unrounded number decides: 54.97 would be stored as 55.0 and still gets its note. A SUPPORT
    // with 10 in both offense and uptime gets neither.
    float offense, uptime, survivability;
    const char* comment;
  } cases[] = {
      {90, "FIGHTER", 90, 90, 90, "顶级战机联队，综合表现非常强。"},
      // Stored as 90.0, graded by the unrounded total.
      {89.96f, "FIGHTER", 90, 90, 90, "优秀战机联队，可稳定担任主力。"},
      {60, "FIGHTER", 90, 90, 90, "中上强度，适合补足特定战术位。"},
      {45, "FIGHTER", 90, 90, 90, "中等强度，依赖场景和编组。"},
      {44.99f, "FIGHTER", 90, 90, 90, "偏弱或场景受限，建议谨慎投入。"},
      {std::numeric_limits<float>::quiet_NaN(), "FIGHTER", 90, 90, 90,
       "偏弱或场景受限，建议谨慎投入。"},
      {80, "INTERCEPTOR", 54.97f, 90, 49.9f,
       "优秀战机联队，可稳定担任主力。 拦截能力尚可，但杀伤压制不足。 "
       "生存性偏低，需控制接敌时机。"},
      {80, "INTERCEPTOR", 55, 10, 50, "优秀战机联队，可稳定担任主力。"},
      {80, "BOMBER", 10, 54, 90,
       "优秀战机联队，可稳定担任主力。 出勤持续性偏弱，建议与护航或后备联队配合。"},
      {80, "SUPPORT", 10, 10, 90, "优秀战机联队，可稳定担任主力。"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_fighter_comment(c.total, c.role, c.offense, c.uptime, c.survivability),
              c.comment)
        << c.total << " " << c.role;
}

// This wing has neither raw_csv nor raw_ship entries, so missing keys have to read as zero. The
// lower-case role still gets the FIGHTER values.
TEST(FighterScoringRules, SpecialCasesOfTheRawValues) {
  Fighter f;
  f.role = "fighter";
  f.role_desc = "New escort";  // ESCORT, and EW inside NEW
  // The formation is matched as a substring: "boxed" contains "box" and earns the bonus.
  f.formation = "boxed";
  f.op_cost = 1;
  f.num = 1;
  f.tier = 0;
  auto v = fighter_raw_values(derive_fighter_stats(f));
  // FIGHTER base 0.95, then 0.12 for escort, 0.15 for EW and 0.05 for the formation, added in
  // float from left to right because another order could round differently.
  EXPECT_EQ(v[kUtility], 0.95f + 0.12f + 0.15f + 0.05f);
  EXPECT_EQ(v[kProjection], 0.0f);  // no range at all: no fallback
  EXPECT_EQ(v[kMobility], 0.9f);    // the fallback of every other role, as it is
  // Copied while tier is still 0, so the two wings differ in cost alone.
  Fighter two = f;
  two.op_cost = 2;
  auto w = fighter_raw_values(derive_fighter_stats(two));
  // Below 2 the cost divides as 2 does; the offense cost factor keeps its floor up to 3.
  EXPECT_EQ(v[kOffense], w[kOffense]);
  EXPECT_EQ(v[kEfficiency], w[kEfficiency]);
  f.tier = 1;
  EXPECT_EQ(fighter_raw_values(derive_fighter_stats(f))[kOffense], v[kOffense] * 1.15f);
}

// Covers the weights file on first use and when it cannot be parsed. The configs path is relative
// and depends on the working directory, so TempCwd has to come before the first call.
TEST(FighterScoringRules, LoadsTheWeightsOnceAlsoForAnEmptyList) {
  TempCwd cwd;
  hullscope::testing_support::start_log_capture();
  // An empty list still goes through the loading step, which writes the missing file without
  // logging.
  EXPECT_TRUE(score_fighters("configs", {}).empty());
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  EXPECT_TRUE(std::filesystem::exists("configs/fighter_weights_config.json"));

  // An empty file exists but does not parse; scoring then goes on with the default weights.
  std::filesystem::resize_file("configs/fighter_weights_config.json", 0);
  hullscope::testing_support::start_log_capture();
  auto scored = score_fighters("configs", wings({kScoreCases[0]}));
  // The whole captured text is compared, so a second failed load in the same call would show as a
  // repeated line.
  EXPECT_EQ(hullscope::testing_support::end_log_capture(),
            "[fighter::scoring] load weights failed, fallback default: parse "
            "fighter_weights_config.json failed\n");
  ASSERT_EQ(scored.size(), 1u);
  // Alone, the wing is its group's whole sample: every dimension at 100.
  EXPECT_EQ(scored[0].score.total, 100.0f);
}
