#pragma once
// The weapon records, as they travel to the page and into the cache.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/record_json.hpp"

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

// Field order here is the JSON order: pd before utility (the weights row has them the
// other way round).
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
  constexpr std::tuple fields{
      field("dps_score", &S::dps_score, kF32),
      field("burst_score", &S::burst_score, kF32),
      field("flux_eff_score", &S::flux_eff_score, kF32),
      field("range_score", &S::range_score, kF32),
      field("hit_eff_score", &S::hit_eff_score, kF32),
      field("pd_score", &S::pd_score, kF32),
      field("utility_score", &S::utility_score, kF32),
      field("efficiency_score", &S::efficiency_score, kF32),
      field("total", &S::total, kF32),
      field("comment", &S::comment, kText),
  };
  return record("struct ScoreBreakdown", fields);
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
