#pragma once
// The ship records, as they travel to the page and into the cache.
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/json/record_json.hpp"

namespace hullscope::ship {

using TextMap = std::map<std::string, std::string>;

// Field order here is the JSON order; raw_csv comes before raw_ship.
struct Ship {
  std::string id;
  std::string name;
  std::string source;
  std::string source_display;
  std::string file_path;
  std::string csv_path;
  std::string hull_size;
  std::string designation;
  std::string tech_mfg;
  float hitpoints = 0;
  float armor_rating = 0;
  float max_flux = 0;
  float flux_dissipation = 0;
  float max_speed = 0;
  std::string shield_type;
  float shield_arc = 0;
  float fleet_pts = 0;
  std::string sprite_path;
  std::string mod_dir;
  TextMap raw_csv;
  TextMap raw_ship;
};

struct ShipScoreBreakdown {
  float firepower_score = 0;
  float defense_score = 0;
  float mobility_score = 0;
  float flux_score = 0;
  float utility_score = 0;
  float efficiency_score = 0;
  float total = 0;
  std::string comment;
};

struct ShipWithScore {
  Ship ship;
  ShipScoreBreakdown score;
};

struct ShipList {
  std::vector<ShipWithScore> ships;
};

// The JSON form of each record (common/record_json.hpp), fields in their JSON order. A float
// field also takes null, which the writer gives for a non-finite value, and reads it as NaN:
// otherwise a list holding an "inf" cell could be cached but never read back.

// Only mod_dir and the two maps may be left off the end of the array form: the optional
// texts before them are followed by required fields.
constexpr auto json_form(std::type_identity<Ship>) {
  using namespace common::record_form;
  using S = Ship;
  constexpr std::tuple fields{
      field("id", &S::id, kText),
      field("name", &S::name, kText),
      field("source", &S::source, kText),
      field("source_display", &S::source_display, kText, Absent::Defaults),
      field("file_path", &S::file_path, kText, Absent::Defaults),
      field("csv_path", &S::csv_path, kText, Absent::Defaults),
      field("hull_size", &S::hull_size, kText),
      field("designation", &S::designation, kText),
      field("tech_mfg", &S::tech_mfg, kText),
      field("hitpoints", &S::hitpoints, kF32OrNull),
      field("armor_rating", &S::armor_rating, kF32OrNull),
      field("max_flux", &S::max_flux, kF32OrNull),
      field("flux_dissipation", &S::flux_dissipation, kF32OrNull),
      field("max_speed", &S::max_speed, kF32OrNull),
      field("shield_type", &S::shield_type, kText),
      field("shield_arc", &S::shield_arc, kF32OrNull),
      field("fleet_pts", &S::fleet_pts, kF32OrNull),
      field("sprite_path", &S::sprite_path, kText),
      field("mod_dir", &S::mod_dir, kText, Absent::Defaults),
      field("raw_csv", &S::raw_csv, kTextMap, Absent::Defaults),
      field("raw_ship", &S::raw_ship, kTextMap, Absent::Defaults),
  };
  return record("struct Ship", fields);
}

constexpr auto json_form(std::type_identity<ShipScoreBreakdown>) {
  using namespace common::record_form;
  using S = ShipScoreBreakdown;
  constexpr std::tuple fields{
      field("firepower_score", &S::firepower_score, kF32OrNull, Absent::Defaults),
      field("defense_score", &S::defense_score, kF32OrNull, Absent::Defaults),
      field("mobility_score", &S::mobility_score, kF32OrNull, Absent::Defaults),
      field("flux_score", &S::flux_score, kF32OrNull, Absent::Defaults),
      field("utility_score", &S::utility_score, kF32OrNull, Absent::Defaults),
      field("efficiency_score", &S::efficiency_score, kF32OrNull, Absent::Defaults),
      field("total", &S::total, kF32OrNull, Absent::Defaults),
      field("comment", &S::comment, kText, Absent::Defaults),
  };
  return record("struct ShipScoreBreakdown", fields);
}

constexpr auto json_form(std::type_identity<ShipWithScore>) {
  using namespace common::record_form;
  using E = ShipWithScore;
  constexpr std::tuple fields{
      field("ship", &E::ship, kRecord),
      field("score", &E::score, kRecord),
  };
  return record("struct ShipWithScore", fields);
}

// The cache store's kind "ships"; the command body is its compact text.
constexpr auto json_form(std::type_identity<ShipList>) {
  using namespace common::record_form;
  return list("struct ShipsPayload", field("ships", &ShipList::ships, kRecordList), 4352);
}

}  // namespace hullscope::ship
