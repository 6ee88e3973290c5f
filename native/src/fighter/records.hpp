#pragma once
// The fighter wing records, as they travel to the page and into the cache.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/list_codec.hpp"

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

struct FightersPayload {
  std::vector<FighterWithScore> fighters;
};

// Writers: append one record in the writer's layout (pretty or compact).
void serialize_fighter(common::JsonWriter& w, const Fighter& v);
void serialize_fighter_score(common::JsonWriter& w, const FighterScoreBreakdown& v);
void serialize_fighter_with_score(common::JsonWriter& w, const FighterWithScore& v);
void serialize_fighters_payload(common::JsonWriter& w, const FightersPayload& p);
// The pretty text of the fighters list file.
std::string serialize_fighters_payload(const FightersPayload& p);

// Readers of one record at the cursor, object or array form. A null in a float field
// reads as NaN: the writer puts null there for a non-finite value.
common::Result<Fighter> deserialize_fighter(common::JsonReader& r);
common::Result<FighterScoreBreakdown> deserialize_fighter_score(common::JsonReader& r);
common::Result<FighterWithScore> deserialize_fighter_with_score(common::JsonReader& r);
common::Result<std::vector<FighterWithScore>> deserialize_fighter_list(common::JsonReader& r);
common::Result<FightersPayload> deserialize_fighters_payload(common::JsonReader& r);
// The whole text of a fighters list file (only white space may follow the record).
common::Result<FightersPayload> deserialize_fighters_payload(std::string_view text);

}  // namespace hullscope::fighter

// The fighters list as the cache store's kind "fighters".
template <>
struct hullscope::common::ListCodec<hullscope::fighter::FightersPayload> {
  static std::string pretty_json(const fighter::FightersPayload& p) {
    return fighter::serialize_fighters_payload(p);
  }
  static Result<fighter::FightersPayload> read(std::string_view text) {
    return fighter::deserialize_fighters_payload(text);
  }
};
