#pragma once
// The fighter wing records, as they travel to the page and into the cache.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/record_json.hpp"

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
  constexpr std::tuple fields{
      field("offense_score", &S::offense_score, kF32OrNull, Absent::Defaults),
      field("survivability_score", &S::survivability_score, kF32OrNull, Absent::Defaults),
      field("mobility_score", &S::mobility_score, kF32OrNull, Absent::Defaults),
      field("projection_score", &S::projection_score, kF32OrNull, Absent::Defaults),
      field("uptime_score", &S::uptime_score, kF32OrNull, Absent::Defaults),
      field("utility_score", &S::utility_score, kF32OrNull, Absent::Defaults),
      field("efficiency_score", &S::efficiency_score, kF32OrNull, Absent::Defaults),
      field("total", &S::total, kF32OrNull, Absent::Defaults),
      field("comment", &S::comment, kText, Absent::Defaults),
  };
  return record("struct FighterScoreBreakdown", fields);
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
