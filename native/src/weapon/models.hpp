#pragma once
// The weapon records, as they travel to the page and into the cache.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/list_codec.hpp"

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

struct WeaponsPayload {
  std::vector<WeaponWithScore> weapons;
};

// Writers: append one record in the writer's layout (pretty or compact).
void serialize_weapon(common::JsonWriter& w, const Weapon& v);
void serialize_weapon_score(common::JsonWriter& w, const ScoreBreakdown& v);
void serialize_weapon_with_score(common::JsonWriter& w, const WeaponWithScore& v);
// The pretty text of the weapons list file.
std::string serialize_weapons_payload(const WeaponsPayload& p);
void serialize_weapons_payload(common::JsonWriter& w, const WeaponsPayload& p);

// The command body `{"weapons":[...]}`, each element compact, appended to `out`.
void append_weapons_payload_compact(std::string& out, const WeaponsPayload& p);

// Readers of one record at the cursor, object or array form.
common::Result<Weapon> deserialize_weapon(common::JsonReader& r);
common::Result<ScoreBreakdown> deserialize_weapon_score(common::JsonReader& r);
common::Result<WeaponWithScore> deserialize_weapon_with_score(common::JsonReader& r);
common::Result<std::vector<WeaponWithScore>> deserialize_weapon_list(common::JsonReader& r);
common::Result<WeaponsPayload> deserialize_weapons_payload(common::JsonReader& r);

// Reads the whole text of a weapons list file (only white space may follow the record).
common::Result<WeaponsPayload> deserialize_weapons_payload(std::string_view text);

}  // namespace hullscope::weapon

// The weapons list as the cache store's kind "weapons".
template <>
struct hullscope::common::ListCodec<hullscope::weapon::WeaponsPayload> {
  static std::string pretty_json(const weapon::WeaponsPayload& p) {
    return weapon::serialize_weapons_payload(p);
  }
  static Result<weapon::WeaponsPayload> read(std::string_view text) {
    return weapon::deserialize_weapons_payload(text);
  }
};
