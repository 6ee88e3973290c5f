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
#include "common/json/record_json.hpp"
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

constexpr auto json_form(std::type_identity<Anchor>) {
  using namespace common::record_form;
  constexpr std::tuple fields{
      field("id", &Anchor::id, kText),
      field("target", &Anchor::target, kF32),
      field("tol", &Anchor::tol, kF32, Absent::Defaults),
      field("weight", &Anchor::weight, kF32, Absent::Defaults),
      field("tier", &Anchor::tier, kText, Absent::Defaults),
      field("note", &Anchor::note, kText, Absent::Defaults),
  };
  return record("struct Anchor", fields);
}

// The report's answer lists its members in ascending byte order of their names.
constexpr auto json_form(std::type_identity<AnchorResult>) {
  using namespace common::record_form;
  using A = AnchorResult;
  constexpr std::tuple fields{
      field("after_score", &A::after_score, kF32Wide),
      field("before_score", &A::before_score, kF32Wide),
      field("hit", &A::hit, kBool),
      field("id", &A::id, kText),
      field("target", &A::target, kF32Wide),
      field("tol", &A::tol, kF32Wide),
  };
  return record("struct AnchorResult", fields);
}

constexpr auto json_form(std::type_identity<TuneReport>) {
  using namespace common::record_form;
  using T = TuneReport;
  constexpr std::tuple fields{
      field("after_loss", &T::after_loss, kF32Wide),
      field("anchor_results", &T::anchor_results, kRecordList),
      field("before_loss", &T::before_loss, kF32Wide),
      field("iterations", &T::iterations, kU64),
      field("message", &T::message, kText),
      field("weights_updated", &T::weights_updated, kBool),
  };
  return record("struct TuneReport", fields);
}

// Strict JSON array of anchors (objects, or arrays of two to six values).
common::Result<std::vector<Anchor>> parse_anchors(std::string_view text);

// Mean over the matched anchors of weight * max(0, |s - target| - tol)^2; the largest finite
// float (with a warning line) when no anchor matches.
float anchor_loss(const std::vector<WeaponWithScore>& scored, const std::vector<Anchor>& anchors);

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

// The tuning command's answer: compact, floats widened to 64 bits by the generic printer,
// non-finite ones as null.
std::string tune_report_json(const TuneReport& report);

}  // namespace hullscope::weapon
