/*
 * Writes the ship records as JSON and reads them back. Writers and readers nest alike: the list
 * calls the ship-with-score step, which calls one step for the ship and one for its score. A
 * record reader hands common::read_json_record a field table and a callback that receives a
 * position in that table and stores the value read there. Key order in the writers, entry order in
 * the tables and the index tests in the callbacks must therefore agree. An error inside a nested
 * record is passed up and ends the whole read.
 */
#include "ship/models.hpp"

#include <array>

#include "common/list_document.hpp"

namespace hullscope::ship {

using common::assign_field;
using common::JsonField;
using common::JsonReader;
using common::JsonWriter;
using common::keep_defaults;
using common::Result;

// A new field needs its key here, an entry at the same place in kShipFields, and an index in
// deserialize_ship's callback; indexes after it shift by one.
void serialize_ship(JsonWriter& w, const Ship& v) {
  w.begin_object();
  w.key("id");
  w.string(v.id);
  w.key("name");
  w.string(v.name);
  w.key("source");
  w.string(v.source);
  w.key("source_display");
  w.string(v.source_display);
  w.key("file_path");
  w.string(v.file_path);
  w.key("csv_path");
  w.string(v.csv_path);
  w.key("hull_size");
  w.string(v.hull_size);
  w.key("designation");
  w.string(v.designation);
  w.key("tech_mfg");
  w.string(v.tech_mfg);
  w.key("hitpoints");
  w.f32(v.hitpoints);
  w.key("armor_rating");
  w.f32(v.armor_rating);
  w.key("max_flux");
  w.f32(v.max_flux);
  w.key("flux_dissipation");
  w.f32(v.flux_dissipation);
  w.key("max_speed");
  w.f32(v.max_speed);
  w.key("shield_type");
  w.string(v.shield_type);
  w.key("shield_arc");
  w.f32(v.shield_arc);
  w.key("fleet_pts");
  w.f32(v.fleet_pts);
  w.key("sprite_path");
  w.string(v.sprite_path);
  w.key("mod_dir");
  w.string(v.mod_dir);
  w.key("raw_csv");
  w.string_map(v.raw_csv);
  w.key("raw_ship");
  w.string_map(v.raw_ship);
  w.end_object();
}

// The total is written as stored and is not summed from the six parts.
void serialize_ship_score(JsonWriter& w, const ShipScoreBreakdown& v) {
  w.begin_object();
  w.key("firepower_score");
  w.f32(v.firepower_score);
  w.key("defense_score");
  w.f32(v.defense_score);
  w.key("mobility_score");
  w.f32(v.mobility_score);
  w.key("flux_score");
  w.f32(v.flux_score);
  w.key("utility_score");
  w.f32(v.utility_score);
  w.key("efficiency_score");
  w.f32(v.efficiency_score);
  w.key("total");
  w.f32(v.total);
  w.key("comment");
  w.string(v.comment);
  w.end_object();
}

void serialize_ship_with_score(JsonWriter& w, const ShipWithScore& v) {
  w.begin_object();
  w.key("ship");
  // The nested record is written straight after its key, so that it becomes that key's value.
  serialize_ship(w, v.ship);
  w.key("score");
  serialize_ship_score(w, v.score);
  w.end_object();
}

// The list name "ships" must be the same here, in the pretty form and in the reader, or a written
// list could not be read back.
void serialize_ships_payload(JsonWriter& w, const ShipsPayload& p) {
  common::write_list_object(w, "ships", p.ships, serialize_ship_with_score);
}

std::string serialize_ships_payload(const ShipsPayload& p) {
  return common::pretty_list_document("ships", p.ships, 4352, serialize_ship_with_score);
}

void append_ships_payload_compact(std::string& out, const ShipsPayload& p) {
  // The false selects the compact layout; text already in `out` stays in front of the list.
  JsonWriter w(out, false);
  serialize_ships_payload(w, p);
}

namespace {

// Only mod_dir and the two maps may be left off the end of the array form: the optional
// texts before them are followed by required fields.
constexpr std::array<JsonField, 21> kShipFields{{
    {"id"},
    {"name"},
    {"source"},
    {"source_display", {}, true, true},
    {"file_path", {}, true, true},
    {"csv_path", {}, true, true},
    {"hull_size"},
    {"designation"},
    {"tech_mfg"},
    {"hitpoints"},
    {"armor_rating"},
    {"max_flux"},
    {"flux_dissipation"},
    {"max_speed"},
    {"shield_type"},
    {"shield_arc"},
    {"fleet_pts"},
    {"sprite_path"},
    {"mod_dir", {}, true, true},
    {"raw_csv", {}, true, true},
    {"raw_ship", {}, true, true},
}};

// Every score field may be absent, so an empty score object reads as zeros and an empty comment.
constexpr std::array<JsonField, 8> kScoreFields{{
    {"firepower_score", {}, true, true},
    {"defense_score", {}, true, true},
    {"mobility_score", {}, true, true},
    {"flux_score", {}, true, true},
    {"utility_score", {}, true, true},
    {"efficiency_score", {}, true, true},
    {"total", {}, true, true},
    {"comment", {}, true, true},
}};

// Both parts are required, even though the score may itself be empty.
constexpr std::array<JsonField, 2> kWithScoreFields{{{"ship"}, {"score"}}};

}  // namespace

Result<Ship> deserialize_ship(JsonReader& r) {
  Ship v;
  // These pointers follow the first nine entries of kShipFields, index 0 to 8. They point into the
  // local `v`, so they are good only within this call.
  std::string* texts[] = {&v.id,        &v.name,     &v.source,    &v.source_display,
                          &v.file_path, &v.csv_path, &v.hull_size, &v.designation,
                          &v.tech_mfg};
  // Entries 9 to 13 of the table, hence the shift by 9 below: index 9 is stats[0], hitpoints, and
  // index 13 is stats[4], max_speed.
  float* stats[] = {&v.hitpoints, &v.armor_rating, &v.max_flux, &v.flux_dissipation, &v.max_speed};
  auto field = [&](size_t i) -> Result<void> {
    if (i < 9) return assign_field(r.read_string(), *texts[i]);
    if (i < 14) return assign_field(r.read_f32_or_null(), *stats[i - 9]);
    // From index 14 on texts and floats alternate too much for a pointer array, so each has its
    // own case.
    switch (i) {
      case 14:
        return assign_field(r.read_string(), v.shield_type);
      case 15:
        return assign_field(r.read_f32_or_null(), v.shield_arc);
      case 16:
        return assign_field(r.read_f32_or_null(), v.fleet_pts);
      case 17:
        return assign_field(r.read_string(), v.sprite_path);
      case 18:
        return assign_field(r.read_string(), v.mod_dir);
      case 19:
        return assign_field(r.read_string_map(), v.raw_csv);
      // Index 20, the last entry. An entry added to the table without a case of its own would also
      // land here and be read as a text map.
      default:
        return assign_field(r.read_string_map(), v.raw_ship);
    }
  };
  // Absent optional fields keep the values `v` started with, so a record without mod_dir reads
  // with an empty one.
  if (auto ok = common::read_json_record(r, "struct Ship", kShipFields, field, keep_defaults); !ok)
    return common::fail(ok.error());
  return v;
}

Result<ShipScoreBreakdown> deserialize_ship_score(JsonReader& r) {
  ShipScoreBreakdown v;
  float* floats[] = {&v.firepower_score, &v.defense_score,    &v.mobility_score, &v.flux_score,
                     &v.utility_score,   &v.efficiency_score, &v.total};
  auto field = [&](size_t i) -> Result<void> {
    // The seven floats take index 0 to 6 and the comment index 7. Because the bound comes from the
    // array's size, a float added to both the array and the table, before the comment, needs no
    // other change here.
    if (i < std::size(floats)) return assign_field(r.read_f32_or_null(), *floats[i]);
    return assign_field(r.read_string(), v.comment);
  };
  if (auto ok = common::read_json_record(r, "struct ShipScoreBreakdown", kScoreFields, field,
                                         keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<ShipWithScore> deserialize_ship_with_score(JsonReader& r) {
  ShipWithScore v;
  auto field = [&](size_t i) -> Result<void> {
    // The nested reader works on the same cursor and consumes the whole ship before the next field
    // is looked for.
    if (i == 0) return assign_field(deserialize_ship(r), v.ship);
    return assign_field(deserialize_ship_score(r), v.score);
  };
  if (auto ok = common::read_json_record(r, "struct ShipWithScore", kWithScoreFields, field,
                                         keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

// Reads a bare array of records; the payload reader below expects the object that wraps it under
// "ships".
Result<std::vector<ShipWithScore>> deserialize_ship_list(JsonReader& r) {
  return common::read_record_array<ShipWithScore>(r, deserialize_ship_with_score);
}

Result<ShipsPayload> deserialize_ships_payload(JsonReader& r) {
  auto ships = common::read_list_object<ShipWithScore>(r, "struct ShipsPayload", "ships",
                                                       deserialize_ship_with_score);
  if (!ships) return common::fail(ships.error());
  return ShipsPayload{std::move(*ships)};
}

Result<ShipsPayload> deserialize_ships_payload(std::string_view text) {
  // The lambda states which of the two overloads reads the record.
  return common::read_whole_document<ShipsPayload>(
      text, [](JsonReader& r) { return deserialize_ships_payload(r); });
}

}  // namespace hullscope::ship
