#pragma once
// Fighter scoring: seven dimension scores calibrated against the base-game wings of the same
// role key and size class, a weighted total by the role's weights row, and a comment.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fighter/records.hpp"
#include "fighter/scoring/calibration.hpp"
#include "fighter/scoring/derived.hpp"
#include "fighter/scoring/dimensions.hpp"
#include "fighter/weights.hpp"

namespace hullscope::fighter {

// "N1_2" up to 2 craft, "N3_4" up to 4, else "N5P".
std::string_view size_bucket(float wing_size);
// The source names the base game, in any ASCII letter case.
bool is_vanilla_source(std::string_view source);

// The row of the role key, else "DEFAULT", else the built-in row; an empty configuration
// always gives the built-in row.
Weights weights_row_for(std::string_view role_key, const FighterWeightsConfig& config);

// max(raw x scale, 0), softened logarithmically above 100.
float fighter_dimension_score(float raw, float scale);
// The weighted sum of the seven unrounded scores, in the order of the fields.
float fighter_total(const FighterDimensionValues& scores, const Weights& w);
// The seven unrounded scores of raw values under their scales.
FighterDimensionValues fighter_dimension_scores(const FighterDimensionValues& raw,
                                                const FighterScales& scales);

// The grade text of the unrounded total and the role and survivability remarks.
std::string build_fighter_comment(float total, std::string_view role_key, float offense_score,
                                  float uptime_score, float survivability_score);

// Loads the weights file of `configs_dir` once (an empty configuration after one log line
// when that fails) and scores. Never fails.
std::vector<FighterWithScore> score_fighters(const std::filesystem::path& configs_dir,
                                             std::vector<Fighter> fighters);

// The scoring proper: one element per wing, in input order.
std::vector<FighterWithScore> score_fighters_with_weights(std::vector<Fighter> fighters,
                                                          const FighterWeightsConfig& weights);

}  // namespace hullscope::fighter
