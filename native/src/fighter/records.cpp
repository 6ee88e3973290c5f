/*
 * Turns fighter wings, their scores and lists of both into JSON and back. The writers nest: the
 * list writer uses the pair writer for its elements, and that one calls the wing and score
 * writers; the readers mirror this on the way in. A record reader gives a field table and a
 * callback to the shared record reader, which names a field by its index in the table, so table
 * order and callback numbering must change together. Errors travel up as Result values.
 */
#include "fighter/records.hpp"

#include <array>

#include "common/list_document.hpp"

namespace hullscope::fighter {

using common::assign_field;
using common::JsonField;
using common::JsonReader;
using common::JsonWriter;
using common::keep_defaults;
using common::Result;

// Keys must be spelled as in kFighterFields and stay in its order, since the reader finds the
// values through that table.
void serialize_fighter(JsonWriter& w, const Fighter& v) {
  w.begin_object();
  w.key("id");
  w.string(v.id);
  w.key("name");
  w.string(v.name);
  w.key("name_cn");
  w.string(v.name_cn);
  w.key("source");
  w.string(v.source);
  w.key("source_display");
  w.string(v.source_display);
  w.key("file_path");
  w.string(v.file_path);
  w.key("csv_path");
  w.string(v.csv_path);
  w.key("role");
  w.string(v.role);
  w.key("role_desc");
  w.string(v.role_desc);
  w.key("op_cost");
  w.f32(v.op_cost);
  w.key("num");
  w.i32(v.num);
  w.key("refit_time");
  w.f32(v.refit_time);
  w.key("range");
  w.f32(v.range);
  w.key("tier");
  w.i32(v.tier);
  w.key("formation");
  w.string(v.formation);
  w.key("variant_id");
  w.string(v.variant_id);
  w.key("hull_id");
  w.string(v.hull_id);
  w.key("sprite_path");
  w.string(v.sprite_path);
  w.key("mod_dir");
  w.string(v.mod_dir);
  w.key("raw_ship");
  w.string_map(v.raw_ship);
  w.key("raw_csv");
  w.string_map(v.raw_csv);
  w.end_object();
}

// The total is written as it stands in the record, not summed from the seven scores, so whoever
// fills the record must keep them consistent.
void serialize_fighter_score(JsonWriter& w, const FighterScoreBreakdown& v) {
  w.begin_object();
  w.key("offense_score");
  w.f32(v.offense_score);
  w.key("survivability_score");
  w.f32(v.survivability_score);
  w.key("mobility_score");
  w.f32(v.mobility_score);
  w.key("projection_score");
  w.f32(v.projection_score);
  w.key("uptime_score");
  w.f32(v.uptime_score);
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

void serialize_fighter_with_score(JsonWriter& w, const FighterWithScore& v) {
  w.begin_object();
  w.key("fighter");
  serialize_fighter(w, v.fighter);
  w.key("score");
  serialize_fighter_score(w, v.score);
  w.end_object();
}

// Writes into a writer the caller already holds, so the layout is that writer's; the overload
// below returns a finished pretty text instead. Both use the same key and element writer.
void serialize_fighters_payload(JsonWriter& w, const FightersPayload& p) {
  common::write_list_object(w, "fighters", p.fighters, serialize_fighter_with_score);
}

std::string serialize_fighters_payload(const FightersPayload& p) {
  return common::pretty_list_document("fighters", p.fighters, 2560, serialize_fighter_with_score);
}

namespace {

// The texts before `sprite_path` that take a default still need their place in the
// array form, which the array's length decides by itself.
constexpr std::array<JsonField, 21> kFighterFields{{
    {"id"},
    {"name"},
    {"name_cn", {}, true, true},
    {"source"},
    {"source_display", {}, true, true},
    {"file_path", {}, true, true},
    {"csv_path", {}, true, true},
    {"role"},
    {"role_desc"},
    {"op_cost"},
    {"num"},
    {"refit_time"},
    {"range"},
    {"tier"},
    {"formation"},
    {"variant_id"},
    {"hull_id"},
    {"sprite_path"},
    {"mod_dir", {}, true, true},
    {"raw_ship", {}, true, true},
    {"raw_csv", {}, true, true},
}};

// Unlike a wing, a score can lack any of its fields: absent numbers stay 0 and an absent comment
// stays empty. The eight floats must come first, as the reader tells them from the comment by
// index alone.
constexpr std::array<JsonField, 9> kScoreFields{{
    {"offense_score", {}, true, true},
    {"survivability_score", {}, true, true},
    {"mobility_score", {}, true, true},
    {"projection_score", {}, true, true},
    {"uptime_score", {}, true, true},
    {"utility_score", {}, true, true},
    {"efficiency_score", {}, true, true},
    {"total", {}, true, true},
    {"comment", {}, true, true},
}};

constexpr std::array<JsonField, 2> kWithScoreFields{{{"fighter"}, {"score"}}};

}  // namespace

Result<Fighter> deserialize_fighter(JsonReader& r) {
  Fighter v;
  // Targets of the first nine fields, in table order: index 4, for example, is source_display.
  // Index 9 is past the end and goes to the switch, whose cases therefore start at 9. A text
  // inserted among these shifts every later case by one.
  std::string* texts[] = {&v.id,        &v.name,     &v.name_cn, &v.source,   &v.source_display,
                          &v.file_path, &v.csv_path, &v.role,    &v.role_desc};
  auto field = [&](size_t i) -> Result<void> {
    if (i < std::size(texts)) return assign_field(r.read_string(), *texts[i]);
    switch (i) {
      case 9:
        // An infinite cost does not survive a round trip: it is written as null and comes back as
        // NaN.
        return assign_field(r.read_f32_or_null(), v.op_cost);
      case 10:
        return assign_field(r.read_i32(), v.num);
      case 11:
        return assign_field(r.read_f32_or_null(), v.refit_time);
      case 12:
        return assign_field(r.read_f32_or_null(), v.range);
      case 13:
        return assign_field(r.read_i32(), v.tier);
      case 14:
        return assign_field(r.read_string(), v.formation);
      case 15:
        return assign_field(r.read_string(), v.variant_id);
      case 16:
        return assign_field(r.read_string(), v.hull_id);
      case 17:
        return assign_field(r.read_string(), v.sprite_path);
      case 18:
        return assign_field(r.read_string(), v.mod_dir);
      case 19:
        return assign_field(r.read_string_map(), v.raw_ship);
      // Index 20, the last of the 21 fields. A field appended to the table without a case of its
      // own would land here too and overwrite raw_csv.
      default:
        return assign_field(r.read_string_map(), v.raw_csv);
    }
  };
  // keep_defaults does nothing for an absent field, so the value set by the struct's initializers
  // remains. On an error the half-filled record is dropped and only the error is returned.
  if (auto ok = common::read_json_record(r, "struct Fighter", kFighterFields, field, keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<FighterScoreBreakdown> deserialize_fighter_score(JsonReader& r) {
  FighterScoreBreakdown v;
  float* floats[] = {
      &v.offense_score, &v.survivability_score, &v.mobility_score,   &v.projection_score,
      &v.uptime_score,  &v.utility_score,       &v.efficiency_score, &v.total};
  auto field = [&](size_t i) -> Result<void> {
    if (i < std::size(floats)) return assign_field(r.read_f32_or_null(), *floats[i]);
    // Only index 8 gets here, as the eight floats take 0 to 7.
    return assign_field(r.read_string(), v.comment);
  };
  if (auto ok = common::read_json_record(r, "struct FighterScoreBreakdown", kScoreFields, field,
                                         keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

// Both nested readers go on from the same reader `r`, each consuming its own value, and an error
// inside either one ends the whole pair.
Result<FighterWithScore> deserialize_fighter_with_score(JsonReader& r) {
  FighterWithScore v;
  auto field = [&](size_t i) -> Result<void> {
    if (i == 0) return assign_field(deserialize_fighter(r), v.fighter);
    return assign_field(deserialize_fighter_score(r), v.score);
  };
  if (auto ok = common::read_json_record(r, "struct FighterWithScore", kWithScoreFields, field,
                                         keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

// For a bare array of pairs, without the object and "fighters" key that the payload reader below
// expects.
Result<std::vector<FighterWithScore>> deserialize_fighter_list(JsonReader& r) {
  return common::read_record_array<FighterWithScore>(r, deserialize_fighter_with_score);
}

Result<FightersPayload> deserialize_fighters_payload(JsonReader& r) {
  auto fighters = common::read_list_object<FighterWithScore>(
      r, "struct FightersPayload", "fighters", deserialize_fighter_with_score);
  if (!fighters) return common::fail(fighters.error());
  return FightersPayload{std::move(*fighters)};
}

Result<FightersPayload> deserialize_fighters_payload(std::string_view text) {
  // The lambda picks the JsonReader overload; the bare function name would be ambiguous as a
  // template argument.
  return common::read_whole_document<FightersPayload>(
      text, [](JsonReader& r) { return deserialize_fighters_payload(r); });
}

}  // namespace hullscope::fighter
