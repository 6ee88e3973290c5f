// Weight tuning against anchors, over the sample game's base-game weapons, with a configs
// folder of each test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "common/files/fs.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"
#include "weapon/scan.hpp"
#include "weapon/scoring/score.hpp"
#include "weapon/tuner.hpp"
#include "weapon/weights.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Capturing the log around the scan keeps its lines out of the text a test captures later. A
// failed scan records a test failure but does not stop the test, and an empty list comes back, so
// a caller that indexes into the list depends on the scan having worked.
std::vector<weapon::Weapon> sample_weapons() {
  hullscope::testing_support::start_log_capture();
  auto w = weapon::scan_weapon_dir(fs::path(HULLSCOPE_SAMPLE_GAME) / "voidfarer-core/data/weapons",
                                   "vanilla", "原版");
  hullscope::testing_support::end_log_capture();
  EXPECT_TRUE(w);
  return w.value_or(std::vector<weapon::Weapon>{});
}

// A file that can't be read comes back as the text "<absent>", so a before and after comparison
// fails with a readable message instead of crashing.
std::string slurp(const fs::path& p) { return common::read_file_bytes(p).value_or("<absent>"); }

// The ASSERT ends this helper and not the calling test, which runs on with the failure recorded.
// Tests rely on the parent folder being created here, since they write into a configs folder they
// have not made.
void write(const fs::path& p, std::string_view text) {
  ASSERT_TRUE(common::write_file_with_parent(p, text));
}

// Keeps the search's result together with the log text it printed, as several tests check both for
// one run.
struct Run {
  common::Result<weapon::TuneReport> report;
  std::string out;
};

// The weapons come by value and are moved on into the search, so a test can pass its own list and
// still score it afterwards. The capture ends after the search has returned, so the text covers
// the whole run and nothing before it.
Run tune(const fs::path& configs, std::vector<weapon::Weapon> weapons) {
  hullscope::testing_support::start_log_capture();
  auto r = weapon::tune_weights_search(configs, std::move(weapons));
  return {std::move(r), hullscope::testing_support::end_log_capture()};
}

// The search skips each trial's scoring because a trial's loss and lines equal those of a
// whole scoring under the trial's weights, whatever the weights: that is checked here.
TEST(WeightTuning, ATrialEqualsAWholeScoringUnderItsWeights) {
  auto weapons = sample_weapons();
  hullscope::testing_support::start_log_capture();
  auto mod =
      weapon::scan_weapon_dir(fs::path(HULLSCOPE_SAMPLE_GAME) / "mods/arclight-armory/data/weapons",
                              "arclight-armory", "A");
  hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(mod);
  weapons.insert(weapons.end(), mod->begin(), mod->end());
  ASSERT_GE(weapons.size(), 4u);
  // The twin has the stats of weapon 1 under the id of weapon 0. Weapon 0 is anchored by the loop
  // below, so at least one anchor has to choose between two weapons sharing an id.
  weapon::Weapon twin = weapons[1];
  twin.id = weapons[0].id;  // the loss reads the last weapon of an id
  weapons.push_back(twin);

  std::vector<weapon::Anchor> anchors;
  // Anchors go on every second weapon, with targets from 10 to 64 so the distances vary: index 2
  // gives 10 + 2 * 9 = 28, and index 8 gives 10 + 1 * 9 = 19, because 8 % 7 is 1.
  for (size_t i = 0; i < weapons.size(); i += 2)
    anchors.push_back(
        {weapons[i].id, 10.0f + static_cast<float>(i % 7) * 9.0f, 2.0f, 1.0f, "", ""});
  anchors.push_back(anchors.front());  // an anchor given twice counts twice
  anchors.push_back({"no-such-weapon", 50.0f, 5.0f, 1.0f, "", ""});

  // The fixed seed gives the same sequence on each run, so the config number printed by a failure
  // can be reproduced.
  std::mt19937 rng(7);
  auto random_config = [&] {
    weapon::WeightsConfig cfg;
    for (const char* key : {"DEFAULT", "PD", "BALLISTIC", "ENERGY", "MISSILE"}) {
      if (rng() % 3 == 0) continue;  // rows come and go: the row choice changes too
      weapon::Weights w;
      // Each weight is one of 51 steps of 0.02, from 0 to 1.0. Zero weights therefore turn up too,
      // and a draw of 25 gives 0.5.
      for (float* f : {&w.dps_weight, &w.burst_weight, &w.flux_eff_weight, &w.range_weight,
                       &w.hit_eff_weight, &w.utility_weight, &w.pd_weight, &w.efficiency_weight})
        *f = static_cast<float>(rng() % 51) * 0.02f;
      cfg[key] = w;
    }
    return cfg;
  };
  // The defaults, a config with no rows, and 20 random ones make 22 configs. The one without rows
  // covers the case where a weapon finds no row of its own in the config.
  std::vector<weapon::WeightsConfig> configs{weapon::default_weights_config(), {}};
  for (int i = 0; i < 20; ++i) configs.push_back(random_config());

  weapon::TrialScoring trials;
  hullscope::testing_support::start_log_capture();
  // This call fills the trial state and has to come before any call to its loss method. It stands
  // in for an ordinary scoring under the first config, so it must print the same log lines and
  // return as many scores.
  auto first = weapon::score_for_trials(weapons, configs[0], anchors, trials);
  const std::string first_out = hullscope::testing_support::end_log_capture();
  hullscope::testing_support::start_log_capture();
  auto whole = weapon::score_weapons_with_weights(weapons, configs[0]);
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), first_out);
  ASSERT_EQ(first.size(), whole.size());

  // The second set holds just the last anchor, whose id no weapon has. It covers the case where
  // nothing matches, in which the trial must give the same loss and print the same warning as a
  // whole scoring.
  for (const auto& anchor_set : {anchors, std::vector<weapon::Anchor>{anchors.back()}}) {
    for (size_t c = 0; c < configs.size(); ++c) {
      hullscope::testing_support::start_log_capture();
      const float expected =
          weapon::anchor_loss(weapon::score_weapons_with_weights(weapons, configs[c]), anchor_set);
      const std::string expected_out = hullscope::testing_support::end_log_capture();
      hullscope::testing_support::start_log_capture();
      // The same trial state serves all configs in turn without being filled again, so anything
      // left over from an earlier config would show up here as a different loss.
      const float got = trials.loss(configs[c], anchor_set);
      const std::string got_out = hullscope::testing_support::end_log_capture();
      // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a
      // NaN matches a NaN with the same bits. A trial that added the same terms in another order
      // could already fail here.
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << "config " << c;
      EXPECT_EQ(got_out, expected_out) << "config " << c;
    }
  }
}

TEST(WeightTuning, WithoutAnchorsNothingIsTouched) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  // The configs folder does not exist yet. The missing anchors file has to stop the run before the
  // weights are loaded, because loading would create a default weights file, and the last check
  // would find it.
  auto run = tune(configs, sample_weapons());
  ASSERT_FALSE(run.report);
  EXPECT_EQ(run.report.error().message, "锚点文件不存在: " + (configs / "anchors.json").string());
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(configs / "weights_config.json"));
}

TEST(WeightTuning, AnchorsFileErrorsKeepTheirOwnText) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  // The first five texts can be read but have the wrong shape or syntax, among them an object with
  // "id" given twice. Bytes that are not UTF-8 get the reading message instead of the parsing one.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[{\"id\": \"a\"}]", "解析 anchors.json 失败"},  // no target
      {"[{\"id\": \"a\", \"target\": 1, \"id\": \"b\"}]", "解析 anchors.json 失败"},
      {"[[\"a\"]]", "解析 anchors.json 失败"},                            // too short
      {"[[\"a\", 1, 2, 3, \"t\", \"n\", 7]]", "解析 anchors.json 失败"},  // too long
      {"[{\"id\": \"a\", \"target\": 1},]", "解析 anchors.json 失败"},    // strict JSON
      {"\xff[]", "读取 anchors.json 失败"},                               // not UTF-8
  };
  for (const auto& c : cases) {
    // All cases share one folder, so each write replaces the anchors file of the case before.
    write(configs / "anchors.json", c.text);
    auto run = tune(configs, sample_weapons());
    ASSERT_FALSE(run.report) << c.text;
    EXPECT_EQ(run.report.error().message, c.message) << c.text;
  }
}

TEST(WeightTuning, AnchorForms) {
  // The three anchors cover the object form with an unknown key that is skipped, an array with
  // three of its six places filled, and a full array. Spaces around the list are allowed.
  auto a = weapon::parse_anchors(
      " [{\"id\": \"x\", \"target\": 80, \"extra\": [1]}, [\"y\", 70.5, 2], "
      "[\"z\", 60, 1, 0.5, \"T1\", \"note\"]] \n");
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_EQ(a->size(), 3u);
  EXPECT_EQ((*a)[0].id, "x");
  // Where they are left out, the tolerance defaults to 5 and the weight to 1. The second anchor
  // gives its own tolerance of 2 and still gets the default weight.
  EXPECT_EQ((*a)[0].tol, 5.0f);
  EXPECT_EQ((*a)[0].weight, 1.0f);
  EXPECT_EQ((*a)[1].target, 70.5f);
  EXPECT_EQ((*a)[1].tol, 2.0f);
  EXPECT_EQ((*a)[1].weight, 1.0f);
  EXPECT_EQ((*a)[2].weight, 0.5f);
  EXPECT_EQ((*a)[2].note, "note");
}

TEST(WeightTuning, LossMeanOverMatchedAnchors) {
  std::vector<weapon::WeaponWithScore> scored(3);
  scored[0].weapon.id = "a";
  scored[0].score.total = 10.0f;
  scored[1].weapon.id = "b";
  scored[1].score.total = 50.0f;
  scored[2].weapon.id = "a";  // the later weapon with an id counts
  scored[2].score.total = 20.0f;
  std::vector<weapon::Anchor> anchors = {
      {"a", 30.0f, 5.0f, 1.0f, "", ""},  // d = 5 -> 25
      {"b", 50.0f, 5.0f, 0.0f, "", ""},  // weight 0 still counts in the divisor
      {"missing", 1.0f, 5.0f, 1.0f, "", ""},
  };
  // For "a" the last total, 20, is 10 below the target; less the tolerance of 5 that leaves 5,
  // squared 25. "b" adds 0 but still counts, and the missing id does not, so the mean is 25 / 2 =
  // 12.5. Dividing by the sum of weights would give 25, and using the first "a" would give 225 /
  // 2.
  EXPECT_EQ(weapon::anchor_loss(scored, anchors), 12.5f);

  hullscope::testing_support::start_log_capture();
  // With nothing matched there is no mean to take. The loss is then the largest float, so it can't
  // pass for a perfect 0, and a warning is printed.
  EXPECT_EQ(weapon::anchor_loss(scored, {}), FLT_MAX);
  EXPECT_EQ(hullscope::testing_support::end_log_capture(),
            "[tuner][warn] 没有匹配到任何锚点武器\n");
}

TEST(WeightTuning, AnchorsAlreadyMetSkipTheSearch) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  auto weapons = sample_weapons();
  hullscope::testing_support::start_log_capture();
  // Loading also creates the default weights file, which the comparison at the end of the test
  // needs to find on disk.
  auto cfg = weapon::load_weights_config(configs);
  auto scored = weapon::score_weapons_with_weights(weapons, *cfg);
  hullscope::testing_support::end_log_capture();
  const auto& pick = scored.front();
  // The target is 3 above the current score and no tolerance is given, so the default of 5
  // applies. The distance lies inside it and the loss is exactly 0 before any search. The six
  // decimals of to_string are precise enough for this.
  write(configs / "anchors.json", "[{\"id\": \"" + pick.weapon.id + "\", \"target\": " +
                                      std::to_string(pick.score.total + 3.0f) + "}]");
  std::string weights_before = slurp(configs / "weights_config.json");

  auto run = tune(configs, weapons);
  ASSERT_TRUE(run.report) << run.report.error().message;
  EXPECT_EQ(run.report->iterations, 0u);
  EXPECT_FALSE(run.report->weights_updated);
  EXPECT_EQ(run.report->before_loss, 0.0f);
  EXPECT_EQ(run.report->after_loss, 0.0f);
  EXPECT_EQ(run.report->message, "初始损失已极小，无需调参。");
  ASSERT_EQ(run.report->anchor_results.size(), 1u);
  EXPECT_TRUE(run.report->anchor_results[0].hit);
  // No weight moved, so the score after the run equals the one computed above exactly.
  EXPECT_EQ(run.report->anchor_results[0].after_score, pick.score.total);
  EXPECT_THAT(run.out, HasSubstr("[tuner] 加载 1 个锚点\n"));
  EXPECT_THAT(run.out, HasSubstr("[tuner] 初始 Loss = 0.0000, 匹配 1/1 锚点\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("iter")));
  EXPECT_EQ(slurp(configs / "weights_config.json"), weights_before);
}

TEST(WeightTuning, SearchMovesTheWeightsOfAOneRowFileAndRewritesIt) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  const std::string users_file =
      "{\"DEFAULT\": {\"_note\": \"tuned by hand\", \"dps\": 0.2, \"burst\": 0.2, "
      "\"flux_eff\": 0.2, \"range\": 0.15, \"hit_eff\": 0.15, \"utility\": 0.1, \"pd\": 0.0, "
      "\"efficiency\": 0.1}}";
  write(configs / "weights_config.json", users_file);
  // An existing backup must give way to the user's current file; keeping the older one would lose
  // what the user wrote last.
  write(configs / "weights_config.json.bak", "an older backup");
  auto weapons = sample_weapons();
  hullscope::testing_support::start_log_capture();
  // Scoring reads the same weights file as the search will, which is why the before score can
  // later be compared with this total exactly.
  auto scored = weapon::score_weapons(configs, weapons);
  hullscope::testing_support::end_log_capture();
  // A non-PD weapon (PD weapons take the built-in PD row, which the search cannot move).
  auto it = std::find_if(scored.begin(), scored.end(), [](const auto& s) {
    return s.weapon.raw_csv.count("hints") == 0 ||
           s.weapon.raw_csv.at("hints").find("PD") == std::string::npos;
  });
  ASSERT_NE(it, scored.end());
  float start = it->score.total;
  // The target lies 40 above the score with a tolerance of 1, so the starting loss is about 39 *
  // 39 = 1521. That is far from met, and the search has to run.
  write(configs / "anchors.json", "[{\"id\": \"" + it->weapon.id + "\", \"target\": " +
                                      std::to_string(start + 40.0f) + ", \"tol\": 1}]");

  auto run = tune(configs, weapons);
  ASSERT_TRUE(run.report) << run.report.error().message;
  const auto& rep = *run.report;
  EXPECT_EQ(rep.iterations, 50u);
  EXPECT_TRUE(rep.weights_updated);
  EXPECT_LT(rep.after_loss, rep.before_loss);
  ASSERT_EQ(rep.anchor_results.size(), 1u);
  EXPECT_EQ(rep.anchor_results[0].before_score, start);
  EXPECT_GT(rep.anchor_results[0].after_score, start);
  EXPECT_THAT(run.out, HasSubstr("[tuner] iter 1 → Loss = "));
  EXPECT_THAT(run.out, HasSubstr("[tuner] 已更新 weights_config.json\n"));
  EXPECT_THAT(run.out, HasSubstr("[tuner] " + rep.message + "\n"));
  EXPECT_THAT(rep.message, ::testing::StartsWith("调参完成：Loss "));
  EXPECT_THAT(rep.message, HasSubstr("，锚点命中 "));

  // What the user wrote, "_note" included, is kept in the backup.
  EXPECT_EQ(slurp(configs / "weights_config.json.bak"), users_file);
  // Rewriting must leave no temporary file behind: no name in the folder may be one that
  // temporary_owner recognises.
  for (const auto& e : fs::directory_iterator(configs))
    EXPECT_FALSE(common::temporary_owner(e.path().filename().string())) << e.path();
  auto rewritten = weapon::parse_weights_config(slurp(configs / "weights_config.json"));
  ASSERT_TRUE(rewritten);
  // The rewritten file still has its single row. The built-in rows for other weapon types are not
  // added to what the user had.
  ASSERT_EQ(rewritten->size(), 1u);
  const auto& row = rewritten->at("DEFAULT");
  // The starting weights other than pd add up to 0.2 * 3 + 0.15 * 2 + 0.1 * 2 = 1.1. A different
  // sum shows that the search moved them, and that weights are not scaled back to a fixed total.
  EXPECT_NE(row.dps_weight + row.burst_weight + row.flux_eff_weight + row.range_weight +
                row.hit_eff_weight + row.utility_weight + row.efficiency_weight,
            1.1f);
  // The search keeps each weight between 0 and 1, the bounds included.
  for (float v : {row.dps_weight, row.burst_weight, row.flux_eff_weight, row.range_weight,
                  row.hit_eff_weight, row.utility_weight, row.pd_weight, row.efficiency_weight}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(WeightTuning, SharedIdLossAndBeforeScoreUseTheLastWeaponAfterScoreTheFirst) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  write(configs / "weights_config.json",
        "{\"DEFAULT\": {\"dps\": 0.2, \"burst\": 0.2, \"flux_eff\": 0.2, \"range\": 0.15, "
        "\"hit_eff\": 0.15, \"utility\": 0.1, \"pd\": 0.0, \"efficiency\": 0.1}}");
  auto weapons = sample_weapons();
  // PD weapons are left out because they take the built-in PD row when the file has none. Their
  // scores would not move with the DEFAULT row that the search tunes.
  auto not_pd = [](const weapon::Weapon& w) {
    return w.raw_csv.count("hints") == 0 || w.raw_csv.at("hints").find("PD") == std::string::npos;
  };
  std::vector<size_t> picks;
  for (size_t i = 0; i < weapons.size(); ++i)
    if (not_pd(weapons[i])) picks.push_back(i);
  ASSERT_GE(picks.size(), 2u);
  const size_t first = picks[0];
  // Another weapon under the same id, at the end of the list.
  weapon::Weapon twin = weapons[picks[1]];
  twin.id = weapons[first].id;
  weapons.push_back(twin);

  // Scores under whatever weights file is in the folder at the time of the call, so the same
  // helper gives the scores before and after the search. Results are in the order of the weapons,
  // which lets the first and last be picked by position.
  auto score_with_file = [&] {
    hullscope::testing_support::start_log_capture();
    auto s = weapon::score_weapons(configs, weapons);
    hullscope::testing_support::end_log_capture();
    return s;
  };
  auto before = score_with_file();
  // The two weapons sharing the id must score differently, or the test could not tell which of
  // them a reported score came from. The same is checked again under the new weights.
  ASSERT_NE(before[first].score.total, before.back().score.total);
  // The target is measured from the last weapon's score, the one the loss reads, so the search
  // starts 40 points away from it.
  write(configs / "anchors.json", "[{\"id\": \"" + twin.id + "\", \"target\": " +
                                      std::to_string(before.back().score.total + 40.0f) +
                                      ", \"tol\": 1}]");

  auto run = tune(configs, weapons);
  ASSERT_TRUE(run.report) << run.report.error().message;
  const auto& rep = *run.report;
  ASSERT_EQ(rep.anchor_results.size(), 1u);
  const auto& result = rep.anchor_results[0];
  EXPECT_EQ(result.before_score, before.back().score.total);

  auto after = score_with_file();  // with the rewritten weights
  ASSERT_NE(after[first].score.total, after.back().score.total);
  EXPECT_EQ(result.after_score, after[first].score.total);
  // The hit flag follows the after score and so the first weapon, while the loss below follows the
  // last one. A run can therefore report a hit and still have a loss above 0, or the reverse.
  EXPECT_EQ(result.hit, result.tol >= std::fabs(after[first].score.total - result.target));
  hullscope::testing_support::start_log_capture();
  // The anchor is rebuilt with the reported target, the tolerance of 1 written to the file and the
  // default weight of 1, so the loss can be compared exactly.
  EXPECT_EQ(rep.after_loss,
            weapon::anchor_loss(after, {{twin.id, result.target, 1.0f, 1.0f, "", ""}}));
  hullscope::testing_support::end_log_capture();
}

TEST(WeightTuning, UnmatchedAnchorsStillScoreBothTrialsOfEveryWeight) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  // Weights at the clamp bounds: the trials change nothing, yet both are scored.
  write(configs / "weights_config.json",
        "{\"DEFAULT\": {\"dps\": 1.0, \"burst\": 0.0, \"flux_eff\": 1.0, \"range\": 0.0, "
        "\"hit_eff\": 1.0, \"utility\": 0.0, \"pd\": 1.0, \"efficiency\": 0.0}}");
  std::string weights_before = slurp(configs / "weights_config.json");
  write(configs / "anchors.json", "[{\"id\": \"nope\", \"target\": 1}, [\"nada\", 2]]");
  auto run = tune(configs, sample_weapons());
  ASSERT_TRUE(run.report) << run.report.error().message;
  // This is FLT_MAX written out in full, as fixed-point formatting prints it. The log adds four
  // decimals and the report's message two.
  const std::string max = "340282346638528859811704183484516925440";
  EXPECT_THAT(run.out, HasSubstr("[tuner] 初始 Loss = " + max + ".0000, 匹配 0/2 锚点\n"));
  EXPECT_THAT(run.out,
              HasSubstr("[tuner] iter 1 → Loss = " + max + ".0000\n[tuner] 收敛于 iter 1\n"));
  // The first scoring, two trials for each of the eight weights, the final scoring.
  const std::string warn = "[tuner][warn] 没有匹配到任何锚点武器\n";
  size_t warnings = 0;
  // Each loss computed without a match prints one warning, so counting the warnings counts the
  // scorings.
  for (size_t at = run.out.find(warn); at != std::string::npos; at = run.out.find(warn, at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u + 16u + 1u);
  // The log shows that the search converged at iteration 1, yet the report gives 50. The field
  // does not tell how many rounds were run.
  EXPECT_EQ(run.report->iterations, 50u);
  // The flag is set because the file was rewritten, even though no value in it changed.
  EXPECT_TRUE(run.report->weights_updated);
  EXPECT_TRUE(run.report->anchor_results.empty());
  EXPECT_THAT(run.out, HasSubstr("[tuner] 已更新 weights_config.json\n"));
  // Rewritten in the writer's layout with every value unchanged.
  EXPECT_EQ(slurp(configs / "weights_config.json"),
            weapon::weights_config_pretty_json(*weapon::parse_weights_config(weights_before)));
}

TEST(WeightTuning, EmptyAnchorListConvergesAtOnceAndRewritesTheFile) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  write(configs / "anchors.json", "[]");
  // A config without rows has no weights to try, so the first round can't improve anything and the
  // search converges at once.
  write(configs / "weights_config.json", "{}");
  auto run = tune(configs, sample_weapons());
  ASSERT_TRUE(run.report) << run.report.error().message;
  const std::string max = "340282346638528859811704183484516925440";
  EXPECT_EQ(run.report->before_loss, FLT_MAX);
  EXPECT_EQ(run.report->iterations, 50u);
  EXPECT_TRUE(run.report->weights_updated);
  EXPECT_TRUE(run.report->anchor_results.empty());
  // With no anchors the hit rate is reported as 0%, although there is no count to divide by.
  EXPECT_EQ(run.report->message,
            "调参完成：Loss " + max + ".00 → " + max + ".00，锚点命中 0/0（0%）");
  EXPECT_THAT(run.out, HasSubstr("[tuner] 初始 Loss = " + max + ".0000, 匹配 0/0 锚点\n"));
  EXPECT_THAT(run.out,
              HasSubstr("[tuner] iter 1 → Loss = " + max + ".0000\n[tuner] 收敛于 iter 1\n"));
  EXPECT_EQ(slurp(configs / "weights_config.json"), "{}");
}

TEST(WeightTuning, ReportIsSortedWithWidenedFloats) {
  // The fields are set in declaration order, before_loss ahead of after_loss, while the JSON sorts
  // its keys by name. The two losses therefore swap places in the expected text.
  weapon::TuneReport report{0.1f, 0.0f, 50, {{"w", 80.0f, 5.0f, 70.5f, 78.25f, true}}, true, "m"};
  // Floats are widened to double before printing, so 0.1f shows its exact float value as
  // 0.10000000149011612. 80.0 and 70.5 have exact floats and print short, and a whole number keeps
  // its ".0".
  EXPECT_EQ(weapon::tune_report_json(report),
            "{\"after_loss\":0.0,\"anchor_results\":[{\"after_score\":78.25,\"before_score\":70.5,"
            "\"hit\":true,\"id\":\"w\",\"target\":80.0,\"tol\":5.0}],"
            "\"before_loss\":0.10000000149011612,\"iterations\":50,\"message\":\"m\","
            "\"weights_updated\":true}");

  // JSON has no way to write NaN, so it becomes null and the report stays valid JSON.
  report.after_loss = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THAT(weapon::tune_report_json(report), HasSubstr("{\"after_loss\":null,"));
}

TEST(WeightTuning, ReportJsonTextWhole) {
  // Covers what the report above leaves out: a quote in an id is escaped, an infinite score
  // becomes null, the largest float is printed with an exponent, and the Chinese message passes
  // through unescaped.
  weapon::TuneReport report{
      FLT_MAX,
      0.1f,
      50,
      {{"w\"1", 80.0f, 5.0f, 70.5f, 78.3f, true},
       {"w2", 60.0f, 0.5f, std::numeric_limits<float>::infinity(), 61.0f, false}},
      true,
      "调参完成：Loss 340282346638528859811704183484516925440.00 → 0.10，"
      "锚点命中 1/2（50%）"};
  EXPECT_EQ(weapon::tune_report_json(report),
            "{\"after_loss\":0.10000000149011612,\"anchor_results\":["
            "{\"after_score\":78.30000305175781,\"before_score\":70.5,\"hit\":true,"
            "\"id\":\"w\\\"1\",\"target\":80.0,\"tol\":5.0},"
            "{\"after_score\":61.0,\"before_score\":null,\"hit\":false,\"id\":\"w2\","
            "\"target\":60.0,\"tol\":0.5}],"
            "\"before_loss\":3.4028234663852886e38,\"iterations\":50,"
            "\"message\":\"调参完成：Loss 340282346638528859811704183484516925440.00 → 0.10，"
            "锚点命中 1/2（50%）\",\"weights_updated\":true}");
}

}  // namespace
