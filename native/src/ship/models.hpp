#pragma once
// The ship records, as they travel to the page and into the cache.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/list_codec.hpp"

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

struct ShipsPayload {
  std::vector<ShipWithScore> ships;
};

// Writers: append one record in the writer's layout (pretty or compact).
void serialize_ship(common::JsonWriter& w, const Ship& v);
void serialize_ship_score(common::JsonWriter& w, const ShipScoreBreakdown& v);
void serialize_ship_with_score(common::JsonWriter& w, const ShipWithScore& v);
void serialize_ships_payload(common::JsonWriter& w, const ShipsPayload& p);
// The pretty text of the ships list file.
std::string serialize_ships_payload(const ShipsPayload& p);

// The command body `{"ships":[...]}`, each element compact, appended to `out`.
void append_ships_payload_compact(std::string& out, const ShipsPayload& p);

// Readers of one record at the cursor, object or array form. A float field also takes
// null, which the writers give for a non-finite value, and reads it as NaN: otherwise a
// list holding an "inf" cell could be cached but never read back.
common::Result<Ship> deserialize_ship(common::JsonReader& r);
common::Result<ShipScoreBreakdown> deserialize_ship_score(common::JsonReader& r);
common::Result<ShipWithScore> deserialize_ship_with_score(common::JsonReader& r);
common::Result<std::vector<ShipWithScore>> deserialize_ship_list(common::JsonReader& r);
common::Result<ShipsPayload> deserialize_ships_payload(common::JsonReader& r);

// Reads the whole text of a ships list file (only white space may follow the record).
common::Result<ShipsPayload> deserialize_ships_payload(std::string_view text);

}  // namespace hullscope::ship

// The ships list as the cache store's kind "ships".
template <>
struct hullscope::common::ListCodec<hullscope::ship::ShipsPayload> {
  static std::string pretty_json(const ship::ShipsPayload& p) {
    return ship::serialize_ships_payload(p);
  }
  static Result<ship::ShipsPayload> read(std::string_view text) {
    return ship::deserialize_ships_payload(text);
  }
};
