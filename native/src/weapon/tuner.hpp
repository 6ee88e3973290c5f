#pragma once
// Refits the weapon weights so that chosen weapons ("anchors.json" beside the weights file)
// score close to
// their target totals: a greedy coordinate search over every weight of every row.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/json_parser.hpp"
#include "weapon/records.hpp"
#include "weapon/scoring/score.hpp"
#include "weapon/weights.hpp"

namespace hullscope::weapon {

struct Anchor {
  std::string id;
  float target = 0;
  float tol = 5.0f;
  float weight = 1.0f;
  std::string tier;
  std::string note;
};

struct AnchorResult {
  std::string id;
  float target = 0;
  float tol = 0;
  float before_score = 0;
  float after_score = 0;
  bool hit = false;
};

struct TuneReport {
  float before_loss = 0;
  float after_loss = 0;
  uint64_t iterations = 0;
  std::vector<AnchorResult> anchor_results;
  bool weights_updated = false;
  std::string message;
};

// Strict JSON array of anchors (objects, or arrays of two to six values).
common::Result<std::vector<Anchor>> parse_anchors(std::string_view text);

// Weapon id -> stored total; the last weapon with an id wins.
std::unordered_map<std::string, float> build_score_map(const std::vector<WeaponWithScore>& scored);

// Mean over the matched anchors of weight * max(0, |s - target| - tol)^2; the largest finite
// float (with a warning line) when no anchor matches.
float anchor_loss(const std::vector<WeaponWithScore>& scored, const std::vector<Anchor>& anchors);

std::vector<AnchorResult> evaluate_anchors(const std::vector<WeaponWithScore>& scored,
                                           const std::vector<Anchor>& anchors);

// A trial of the search changes only weights, and weights enter only the totals: what a
// scoring of the list prints, and the dimension scores of the weapons the anchors read, are
// the same in every trial. So a trial prints the first scoring's lines and computes the
// anchors' totals alone, bit for bit as a whole scoring would.
struct TrialScoring {
  std::string lines;  // every line one scoring of the list prints
  struct Anchored {
    Weapon weapon;  // the last weapon of the list with an anchor's id, as the loss reads
    DimensionScores dimensions;
  };
  std::vector<Anchored> anchored;  // one per anchored id the list holds

  // anchor_loss of a whole scoring under `config`, with the lines that scoring and the loss
  // would print.
  float loss(const WeightsConfig& config, const std::vector<Anchor>& anchors) const;
};

// Scores a copy of the list (printing its lines) and keeps in `trials` what the search's
// trials need.
std::vector<WeaponWithScore> score_for_trials(const std::vector<Weapon>& weapons,
                                              const WeightsConfig& config,
                                              const std::vector<Anchor>& anchors,
                                              TrialScoring& trials);

// The whole tuning run over the configuration folder's anchors and weights; rewrites the
// weights file unless the search is skipped.
common::Result<TuneReport> tune_weights_search(const std::filesystem::path& configs_dir,
                                               std::vector<Weapon> weapons);

// Generic documents (members sorted, floats widened to 64 bits, non-finite as null).
common::Result<common::JsonDocument> tune_report_to_value(const TuneReport& report);
common::Result<common::JsonDocument> anchor_result_to_value(const AnchorResult& result);

}  // namespace hullscope::weapon
