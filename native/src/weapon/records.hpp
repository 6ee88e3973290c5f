#pragma once
// The weapon records, as they travel to the page and into the cache.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/json/record_json.hpp"
#include "common/score_dimensions.hpp"

namespace hullscope::weapon {

using TextMap = std::map<std::string, std::string>;

struct Weapon {
  std::string id;
  std::string name;
  std::string source;
  std::string source_display;
  std::string file_path;
  std::string csv_path;
  std::optional<std::string> slot_size;
  std::optional<std::string> weapon_type;
  std::optional<std::string> damage_type;
  TextMap raw_csv;
  TextMap raw_wpn;
};

// A weights row: the weights file's record, members in its order.
struct Weights {
  float dps_weight = 0;
  float burst_weight = 0;
  float flux_eff_weight = 0;
  float range_weight = 0;
  float hit_eff_weight = 0;
  float utility_weight = 0;
  float pd_weight = 0;
  float efficiency_weight = 0;
};

// Members in the order of the score dimensions.
struct ScoreBreakdown {
  float dps_score = 0;
  float burst_score = 0;
  float flux_eff_score = 0;
  float range_score = 0;
  float hit_eff_score = 0;
  float pd_score = 0;
  float utility_score = 0;
  float efficiency_score = 0;
  float total = 0;
  std::string comment;
};

// The eight score dimensions of a weapon (common/score_dimensions.hpp), in the order of the raw
// values, scales and scores.
struct WeaponDimension {
  std::string_view name;
  std::string_view weight_key;
  std::string_view score_key;
  float Weights::*weight;
  float ScoreBreakdown::*score;
  size_t weights_at;
  bool pd_only = false;               // calibrated over point-defence weapons, scored only for them
  std::string_view calib_label = {};  // its scale in the group calibration line; empty: not shown
};

inline constexpr std::array<WeaponDimension, 8> kWeaponDimensions{{
    {"dps", "dps_weight", "dps_score", &Weights::dps_weight, &ScoreBreakdown::dps_score, 0, false,
     "dps"},
    {"burst", "burst_weight", "burst_score", &Weights::burst_weight, &ScoreBreakdown::burst_score,
     1, false, "burst"},
    {"flux_eff", "flux_eff_weight", "flux_eff_score", &Weights::flux_eff_weight,
     &ScoreBreakdown::flux_eff_score, 2, false, "flux"},
    {"range", "range_weight", "range_score", &Weights::range_weight, &ScoreBreakdown::range_score,
     3, false, "range"},
    {"hit_eff", "hit_eff_weight", "hit_eff_score", &Weights::hit_eff_weight,
     &ScoreBreakdown::hit_eff_score, 4, false, "hit"},
    {"pd", "pd_weight", "pd_score", &Weights::pd_weight, &ScoreBreakdown::pd_score, 6, true},
    {"utility", "utility_weight", "utility_score", &Weights::utility_weight,
     &ScoreBreakdown::utility_score, 5},
    {"efficiency", "efficiency_weight", "efficiency_score", &Weights::efficiency_weight,
     &ScoreBreakdown::efficiency_score, 7},
}};

// One value per dimension, in the table's order (raw values, scales, unrounded scores).
using WeaponDimensionValues = std::array<float, kWeaponDimensions.size()>;

// The places of the dimensions that formulas name.
inline constexpr size_t kDps = common::dimension_index(kWeaponDimensions, "dps");
inline constexpr size_t kBurst = common::dimension_index(kWeaponDimensions, "burst");
inline constexpr size_t kFluxEff = common::dimension_index(kWeaponDimensions, "flux_eff");
inline constexpr size_t kRange = common::dimension_index(kWeaponDimensions, "range");
inline constexpr size_t kHitEff = common::dimension_index(kWeaponDimensions, "hit_eff");
inline constexpr size_t kPd = common::dimension_index(kWeaponDimensions, "pd");
inline constexpr size_t kUtility = common::dimension_index(kWeaponDimensions, "utility");
inline constexpr size_t kEfficiency = common::dimension_index(kWeaponDimensions, "efficiency");

struct WeaponWithScore {
  Weapon weapon;
  ScoreBreakdown score;
  std::string color;
};

struct WeaponList {
  std::vector<WeaponWithScore> weapons;
};

// The JSON form of each record (common/record_json.hpp), fields in their JSON order.

// In the array form the three optional texts must be present (null allowed); the texts
// and maps after `source` may be left off.
constexpr auto json_form(std::type_identity<Weapon>) {
  using namespace common::record_form;
  using W = Weapon;
  constexpr std::tuple fields{
      field("id", &W::id, kText),
      field("name", &W::name, kText),
      field("source", &W::source, kText),
      field("source_display", &W::source_display, kText, Absent::Defaults),
      field("file_path", &W::file_path, kText, Absent::Defaults),
      field("csv_path", &W::csv_path, kText, Absent::Defaults),
      field("slot_size", &W::slot_size, kOptionalText, Absent::DefaultsInObject),
      field("weapon_type", &W::weapon_type, kOptionalText, Absent::DefaultsInObject),
      field("damage_type", &W::damage_type, kOptionalText, Absent::DefaultsInObject),
      field("raw_csv", &W::raw_csv, kTextMap, Absent::Defaults),
      field("raw_wpn", &W::raw_wpn, kTextMap, Absent::Defaults),
  };
  return record("struct Weapon", fields);
}

// Every member is required, and a score refuses null.
constexpr auto json_form(std::type_identity<ScoreBreakdown>) {
  using namespace common::record_form;
  using S = ScoreBreakdown;
  constexpr auto fields = std::tuple_cat(
      common::score_fields<kWeaponDimensions>(kF32),
      std::tuple{field("total", &S::total, kF32), field("comment", &S::comment, kText)});
  return record("struct ScoreBreakdown", fields);
}

// Each weight under its full name, or its short one without "_weight".
constexpr auto json_form(std::type_identity<Weights>) {
  constexpr auto fields = common::weight_fields<kWeaponDimensions>();
  return common::record_form::record("struct Weights", fields);
}

constexpr auto json_form(std::type_identity<WeaponWithScore>) {
  using namespace common::record_form;
  using E = WeaponWithScore;
  constexpr std::tuple fields{
      field("weapon", &E::weapon, kRecord),
      field("score", &E::score, kRecord),
      field("color", &E::color, kText),
  };
  return record("struct WeaponWithScore", fields);
}

// The cache store's kind "weapons"; the command body is its compact text.
constexpr auto json_form(std::type_identity<WeaponList>) {
  using namespace common::record_form;
  return list("struct WeaponsPayload", field("weapons", &WeaponList::weapons, kRecordList), 3584);
}

}  // namespace hullscope::weapon
