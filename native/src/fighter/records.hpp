#pragma once
// The fighter wing records, as they travel to the page and into the cache.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/json/record_json.hpp"
#include "common/score_dimensions.hpp"

namespace hullscope::fighter {

using TextMap = std::map<std::string, std::string>;

// Field order is the JSON order: raw_ship before raw_csv (the ship record has them the
// other way round).
struct Fighter {
  std::string id;
  std::string name;
  std::string name_cn;
  std::string source;
  std::string source_display;
  std::string file_path;
  std::string csv_path;
  std::string role;
  std::string role_desc;
  float op_cost = 0;
  int32_t num = 0;
  float refit_time = 0;
  float range = 0;
  int32_t tier = 0;
  std::string formation;
  std::string variant_id;
  std::string hull_id;
  std::string sprite_path;
  std::string mod_dir;
  TextMap raw_ship;
  TextMap raw_csv;
};

// A weights row: the weights file's record, members in its order.
struct Weights {
  float offense_weight = 0;
  float survivability_weight = 0;
  float mobility_weight = 0;
  float projection_weight = 0;
  float uptime_weight = 0;
  float utility_weight = 0;
  float efficiency_weight = 0;
};

struct FighterScoreBreakdown {
  float offense_score = 0;
  float survivability_score = 0;
  float mobility_score = 0;
  float projection_score = 0;
  float uptime_score = 0;
  float utility_score = 0;
  float efficiency_score = 0;
  float total = 0;
  std::string comment;
};

// The seven score dimensions of a wing (common/score_dimensions.hpp), in the one order of the
// raw values, scales, scores and weights.
struct FighterDimension {
  std::string_view name;
  std::string_view weight_key;
  std::string_view score_key;
  float Weights::*weight;
  float FighterScoreBreakdown::*score;
  size_t weights_at;
};

inline constexpr std::array<FighterDimension, 7> kFighterDimensions{{
    {"offense", "offense_weight", "offense_score", &Weights::offense_weight,
     &FighterScoreBreakdown::offense_score, 0},
    {"survivability", "survivability_weight", "survivability_score", &Weights::survivability_weight,
     &FighterScoreBreakdown::survivability_score, 1},
    {"mobility", "mobility_weight", "mobility_score", &Weights::mobility_weight,
     &FighterScoreBreakdown::mobility_score, 2},
    {"projection", "projection_weight", "projection_score", &Weights::projection_weight,
     &FighterScoreBreakdown::projection_score, 3},
    {"uptime", "uptime_weight", "uptime_score", &Weights::uptime_weight,
     &FighterScoreBreakdown::uptime_score, 4},
    {"utility", "utility_weight", "utility_score", &Weights::utility_weight,
     &FighterScoreBreakdown::utility_score, 5},
    {"efficiency", "efficiency_weight", "efficiency_score", &Weights::efficiency_weight,
     &FighterScoreBreakdown::efficiency_score, 6},
}};

// One value per dimension, in the table's order (raw values, scales, unrounded scores).
using FighterDimensionValues = std::array<float, kFighterDimensions.size()>;

// The places of the dimensions that formulas name.
inline constexpr size_t kOffense = common::dimension_index(kFighterDimensions, "offense");
inline constexpr size_t kSurvivability =
    common::dimension_index(kFighterDimensions, "survivability");
inline constexpr size_t kMobility = common::dimension_index(kFighterDimensions, "mobility");
inline constexpr size_t kProjection = common::dimension_index(kFighterDimensions, "projection");
inline constexpr size_t kUptime = common::dimension_index(kFighterDimensions, "uptime");
inline constexpr size_t kUtility = common::dimension_index(kFighterDimensions, "utility");
inline constexpr size_t kEfficiency = common::dimension_index(kFighterDimensions, "efficiency");

struct FighterWithScore {
  Fighter fighter;
  FighterScoreBreakdown score;
};

struct FighterList {
  std::vector<FighterWithScore> fighters;
};

// The JSON form of each record (common/record_json.hpp), fields in their JSON order. A null
// in a float field reads as NaN: the writer puts null there for a non-finite value.

// The texts before `sprite_path` that take a default still need their place in the
// array form, which the array's length decides by itself.
constexpr auto json_form(std::type_identity<Fighter>) {
  using namespace common::record_form;
  using F = Fighter;
  constexpr std::tuple fields{
      field("id", &F::id, kText),
      field("name", &F::name, kText),
      field("name_cn", &F::name_cn, kText, Absent::Defaults),
      field("source", &F::source, kText),
      field("source_display", &F::source_display, kText, Absent::Defaults),
      field("file_path", &F::file_path, kText, Absent::Defaults),
      field("csv_path", &F::csv_path, kText, Absent::Defaults),
      field("role", &F::role, kText),
      field("role_desc", &F::role_desc, kText),
      field("op_cost", &F::op_cost, kF32OrNull),
      field("num", &F::num, kI32),
      field("refit_time", &F::refit_time, kF32OrNull),
      field("range", &F::range, kF32OrNull),
      field("tier", &F::tier, kI32),
      field("formation", &F::formation, kText),
      field("variant_id", &F::variant_id, kText),
      field("hull_id", &F::hull_id, kText),
      field("sprite_path", &F::sprite_path, kText),
      field("mod_dir", &F::mod_dir, kText, Absent::Defaults),
      field("raw_ship", &F::raw_ship, kTextMap, Absent::Defaults),
      field("raw_csv", &F::raw_csv, kTextMap, Absent::Defaults),
  };
  return record("struct Fighter", fields);
}

constexpr auto json_form(std::type_identity<FighterScoreBreakdown>) {
  using namespace common::record_form;
  using S = FighterScoreBreakdown;
  constexpr auto fields =
      std::tuple_cat(common::score_fields<kFighterDimensions>(kF32OrNull, Absent::Defaults),
                     std::tuple{field("total", &S::total, kF32OrNull, Absent::Defaults),
                                field("comment", &S::comment, kText, Absent::Defaults)});
  return record("struct FighterScoreBreakdown", fields);
}

// Each weight under its full name, or its short one without "_weight".
constexpr auto json_form(std::type_identity<Weights>) {
  constexpr auto fields = common::weight_fields<kFighterDimensions>();
  return common::record_form::record("struct Weights", fields);
}

constexpr auto json_form(std::type_identity<FighterWithScore>) {
  using namespace common::record_form;
  using E = FighterWithScore;
  constexpr std::tuple fields{
      field("fighter", &E::fighter, kRecord),
      field("score", &E::score, kRecord),
  };
  return record("struct FighterWithScore", fields);
}

// The cache store's kind "fighters"; the command body is its compact text.
constexpr auto json_form(std::type_identity<FighterList>) {
  using namespace common::record_form;
  return list("struct FightersPayload", field("fighters", &FighterList::fighters, kRecordList),
              2560);
}

}  // namespace hullscope::fighter
