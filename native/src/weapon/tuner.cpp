/*
 * Fits weapon weights to anchor targets by repeated trial. The run loads anchors and weights,
 * scores the list once, then nudges one weight at a time and keeps whatever lowers the loss. That
 * first scoring fills a TrialScoring with the anchored weapons' dimension scores, so a trial needs
 * only new weighted totals; it must therefore come before the search. A full scoring under the
 * tuned weights then gives the reported figures, and the weights file is written last.
 */
#include "weapon/tuner.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "common/text/numfmt.hpp"
#include "weapon/scoring/score.hpp"
#include "weapon/weights.hpp"

namespace hullscope::weapon {
namespace {

using common::fail;
using common::fail_wrapping;
using common::Result;

constexpr int kMaxIterations = 50;
// The step never shrinks, so the search ends where no single move of 0.02 helps, which need not be
// the best possible set of weights.
constexpr float kStep = 0.02f;

// Mean over the matched anchors; `totals` needs to hold only the anchors' ids.
float loss_of(const std::unordered_map<std::string, float>& totals,
              const std::vector<Anchor>& anchors) {
  float sum = 0.0f;
  int count = 0;
  if (!anchors.empty() && !totals.empty()) {
    for (const auto& a : anchors) {
      auto it = totals.find(a.id);
      if (it == totals.end()) continue;
      // Inside the tolerance an anchor costs nothing; beyond it the excess is squared. With target
      // 60, tol 5, weight 2 and total 68, the excess is 3 and the term is 2 * 9 = 18.
      float d = std::max(0.0f, std::fabs(it->second - a.target) - a.tol);
      sum += a.weight * d * d;
      ++count;
    }
  }
  // Divides by the number of matched anchors, not by the sum of their weights, so doubling every
  // weight doubles the loss. Anchors sharing an id each count.
  if (count > 0) return sum / static_cast<float>(count);
  common::log_line("[tuner][warn] 没有匹配到任何锚点武器");
  // No trial loss can be below this value, so the search keeps no move when nothing matches.
  return FLT_MAX;
}

}  // namespace

Result<std::vector<Anchor>> parse_anchors(std::string_view text) {
  return common::read_whole_document<std::vector<Anchor>>(text, [](common::JsonReader& r) {
    return common::read_record_array<Anchor>(r, common::read_record<Anchor, common::JsonReader>);
  });
}

namespace {

// Weapon id -> stored total; the last weapon with an id wins.
std::unordered_map<std::string, float> build_score_map(const std::vector<WeaponWithScore>& scored) {
  std::unordered_map<std::string, float> map;
  for (const auto& item : scored) map.insert_or_assign(item.weapon.id, item.score.total);
  return map;
}

}  // namespace

float anchor_loss(const std::vector<WeaponWithScore>& scored, const std::vector<Anchor>& anchors) {
  return loss_of(build_score_map(scored), anchors);
}

namespace {

// The matched anchors' results, before and after scores both the stored total.
std::vector<AnchorResult> evaluate_anchors(const std::vector<WeaponWithScore>& scored,
                                           const std::vector<Anchor>& anchors) {
  auto map = build_score_map(scored);
  std::vector<AnchorResult> results;
  for (const auto& a : anchors) {
    auto it = map.find(a.id);
    // Anchors without a weapon are left out, so the size of the result is the number of matches
    // and its order is that of the anchors.
    if (it == map.end()) continue;
    float s = it->second;
    // The bound is inclusive, as in the loss: with target 60 and tol 5, a total of 65 is a hit and
    // costs nothing.
    results.push_back({a.id, a.target, a.tol, s, s, a.tol >= std::fabs(s - a.target)});
  }
  return results;
}

}  // namespace

float TrialScoring::loss(const WeightsConfig& config, const std::vector<Anchor>& anchors) const {
  common::log_raw(lines);
  std::unordered_map<std::string, float> totals;
  // Totals are rounded before the comparison, so a change too small to move a rounded total leaves
  // the loss equal. The same holds for a change to a row that no anchored weapon uses.
  for (const auto& a : anchored)
    totals.insert_or_assign(a.weapon.id, common::round_score(weighted_total(
                                             a.dimensions, weights_row_for(a.weapon, config))));
  return loss_of(totals, anchors);
}

std::vector<WeaponWithScore> score_for_trials(const std::vector<Weapon>& weapons,
                                              const WeightsConfig& config,
                                              const std::vector<Anchor>& anchors,
                                              TrialScoring& trials) {
  std::vector<DimensionScores> dimensions;
  std::vector<WeaponWithScore> scored;
  {
    // The inner block ends the capture before log_raw prints the lines, so that they go out
    // instead of back into the buffer being read.
    common::LogCapture capture(trials.lines);
    scored = score_weapons_with_dimensions(weapons, config, dimensions);
  }
  common::log_raw(trials.lines);
  std::unordered_map<std::string, size_t> last;
  // Later duplicates overwrite earlier ones, which picks the same weapon as build_score_map. The
  // index also serves for `dimensions`, which must run parallel to `weapons`.
  for (size_t i = 0; i < weapons.size(); ++i) last.insert_or_assign(weapons[i].id, i);
  std::unordered_map<std::string, bool> taken;
  for (const auto& a : anchors) {
    auto it = last.find(a.id);
    // An id named by several anchors is stored once; loss_of still visits each of those anchors.
    if (it == last.end() || !taken.emplace(a.id, true).second) continue;
    trials.anchored.push_back({weapons[it->second], dimensions[it->second]});
  }
  return scored;
}

namespace {

Result<std::vector<Anchor>> load_anchors(const std::filesystem::path& configs_dir) {
  const std::filesystem::path path = configs_dir / "anchors.json";
  // A missing anchors file is an error, whereas a missing weights file is created with defaults.
  if (!common::path_exists(path)) return fail("锚点文件不存在: " + common::path_text(path));
  auto text = common::read_text_file(path, common::kOwnFileCap);
  if (!text) return fail_wrapping("读取 anchors.json 失败", text.error());
  auto anchors = parse_anchors(*text);
  if (!anchors) return fail_wrapping("解析 anchors.json 失败", anchors.error());
  common::log_line("[tuner] 加载 " + std::to_string(anchors->size()) + " 个锚点");
  return anchors;
}

// Greedy coordinate search: each round tries every weight of every row one step up and
// down, keeping a trial that lowers the loss; it stops after a round without gain.
WeightsConfig coordinate_search(const TrialScoring& trials, const std::vector<Anchor>& anchors,
                                WeightsConfig current, float best) {
  for (int k = 1; k <= kMaxIterations; ++k) {
    bool improved = false;
    struct Param {
      std::string key;
      size_t index;
      float value;
    };
    // A snapshot with its own key strings, because `current` is replaced while the loop runs.
    // Values are those at the start of the round, so a weight moves at most one step per round.
    std::vector<Param> params;
    for (const auto& [key, row] : current)
      for (size_t i : common::weights_order<kWeaponDimensions>())
        params.push_back({key, i, row.*kWeaponDimensions[i].weight});

    for (const auto& p : params) {
      auto trial = [&](float value) {
        // Starts from `current`, which already holds the moves kept earlier in this round, and
        // changes one weight. The others are not rescaled. The clamp turns 0.01 - 0.02 into 0; at
        // 0 the downward trial equals `current` and cannot win.
        WeightsConfig cfg = current;
        cfg[p.key].*kWeaponDimensions[p.index].weight = std::min(1.0f, std::max(0.0f, value));
        float loss = trials.loss(cfg, anchors);
        return std::pair{std::move(cfg), loss};
      };
      auto [up, l_up] = trial(p.value + kStep);
      auto [down, l_down] = trial(p.value - kStep);
      // Both directions are measured before either is kept, and a tie goes up. With best 4.0, up
      // 3.5 and down 3.2, down is kept. The strict comparison with `best` rejects equal losses,
      // which would otherwise keep the rounds going without gain.
      if (l_up <= l_down && l_up < best) {
        current = std::move(up);
        best = l_up;
        improved = true;
      } else if (l_down < best) {
        current = std::move(down);
        best = l_down;
        improved = true;
      }
    }
    common::log_line("[tuner] iter " + std::to_string(k) +
                     " → Loss = " + common::format_fixed(best, 4));
    // With `current` unchanged, another round would repeat the same trials.
    if (!improved) {
      common::log_line("[tuner] 收敛于 iter " + std::to_string(k));
      break;
    }
  }
  return current;
}

// The anchors' results under the final weights, their before scores from the first
// scoring. after_score takes the first weapon with an id, while the loss and
// evaluate_anchors take the last.
std::vector<AnchorResult> final_results(const std::vector<WeaponWithScore>& final_scoring,
                                        const std::vector<Anchor>& anchors,
                                        const std::vector<AnchorResult>& first_results) {
  auto results = evaluate_anchors(final_scoring, anchors);
  std::unordered_map<std::string, float> first_total;
  // try_emplace keeps the first total for an id, where insert_or_assign in build_score_map keeps
  // the last.
  for (const auto& item : final_scoring) first_total.try_emplace(item.weapon.id, item.score.total);
  for (auto& r : results) {
    auto before = std::find_if(first_results.begin(), first_results.end(),
                               [&](const AnchorResult& f) { return f.id == r.id; });
    if (before != first_results.end()) r.before_score = before->before_score;
    // at() finds every id, since evaluate_anchors returns only ids present in this same scoring.
    r.after_score = first_total.at(r.id);
    // Recomputed because after_score may have changed just above when an id occurs twice.
    r.hit = r.tol >= std::fabs(r.after_score - r.target);
  }
  return results;
}

std::string summary_message(float before_loss, float after_loss,
                            const std::vector<AnchorResult>& results) {
  const size_t hits = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const AnchorResult& r) { return r.hit; }));
  const size_t n = results.size();
  // The lower bound of 1 avoids dividing by zero: no results give 0%, and 3 hits of 4 give 75%.
  float percent = static_cast<float>(hits) / static_cast<float>(std::max<size_t>(n, 1)) * 100.0f;
  return "调参完成：Loss " + common::format_fixed(before_loss, 2) + " → " +
         common::format_fixed(after_loss, 2) + "，锚点命中 " + std::to_string(hits) + "/" +
         std::to_string(n) + "（" + common::format_fixed(percent, 0) + "%）";
}

}  // namespace

Result<TuneReport> tune_weights_search(const std::filesystem::path& configs_dir,
                                       std::vector<Weapon> weapons) {
  // Anchors come first: if they fail to load, the run ends before load_weights_config can create a
  // default file.
  auto anchors = load_anchors(configs_dir);
  if (!anchors) return fail(anchors.error());
  auto loaded = load_weights_config(configs_dir);
  if (!loaded) return fail(loaded.error());

  TrialScoring trials;
  auto first = score_for_trials(weapons, *loaded, *anchors, trials);
  const float before_loss = anchor_loss(first, *anchors);
  auto first_results = evaluate_anchors(first, *anchors);
  // Drops the scored copies before the long search; the loss and first_results have already been
  // taken from them.
  first.clear();
  common::log_line("[tuner] 初始 Loss = " + common::format_fixed(before_loss, 4) + ", 匹配 " +
                   std::to_string(first_results.size()) + "/" + std::to_string(anchors->size()) +
                   " 锚点");
  // Nothing is written on this path: the report carries the same loss twice and zero iterations.
  if (before_loss < 0.0001f) {
    return TuneReport{
        before_loss, before_loss, 0, std::move(first_results), false, "初始损失已极小，无需调参。"};
  }

  WeightsConfig tuned = coordinate_search(trials, *anchors, std::move(*loaded), before_loss);
  // The final scoring consumes the list.
  auto final_scoring = score_weapons_with_weights(std::move(weapons), tuned);
  const float after_loss = anchor_loss(final_scoring, *anchors);
  auto results = final_results(final_scoring, *anchors, first_results);

  // Written even if the search kept no move. A failed write returns the error in place of the
  // report.
  if (auto w = write_weights_config(configs_dir, tuned); !w) return fail(w.error());
  common::log_line("[tuner] 已更新 weights_config.json");
  std::string message = summary_message(before_loss, after_loss, results);
  common::log_line("[tuner] " + message);
  return TuneReport{before_loss,        after_loss, static_cast<uint64_t>(kMaxIterations),
                    std::move(results), true,       std::move(message)};
}

std::string tune_report_json(const TuneReport& report) {
  std::string out;
  common::append_compact_json(out, report);
  return out;
}

}  // namespace hullscope::weapon
