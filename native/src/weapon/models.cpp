/*
 * Converts weapon records to JSON and back. The writers nest: a list writes its elements, and each
 * element writes a weapon, its score and a color through the same JsonWriter. The readers mirror
 * that nesting over one shared JsonReader, so each nested call continues at the cursor where the
 * last one stopped. Each record reader pairs a constant field table with a callback that takes a
 * position in that table, so table order, callback indices and the writer's key order have to
 * change together. A read error is passed up as a failed Result and the partly filled record is
 * dropped.
 */
#include "weapon/models.hpp"

#include <array>

#include "common/list_document.hpp"

namespace hullscope::weapon {

using common::assign_field;
using common::JsonField;
using common::JsonReader;
using common::JsonWriter;
using common::keep_defaults;
using common::Result;

// Keys go out in the order of kWeaponFields, and each name must match its entry there, or the text
// written here will not read back into the same member.
void serialize_weapon(JsonWriter& w, const Weapon& v) {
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
  w.key("slot_size");
  // The key is written even when the optional holds nothing, so a weapon always has the same
  // eleven keys.
  w.optional_string(v.slot_size);
  w.key("weapon_type");
  w.optional_string(v.weapon_type);
  w.key("damage_type");
  w.optional_string(v.damage_type);
  w.key("raw_csv");
  w.string_map(v.raw_csv);
  w.key("raw_wpn");
  w.string_map(v.raw_wpn);
  w.end_object();
}

void serialize_weapon_score(JsonWriter& w, const ScoreBreakdown& v) {
  w.begin_object();
  w.key("dps_score");
  w.f32(v.dps_score);
  w.key("burst_score");
  w.f32(v.burst_score);
  w.key("flux_eff_score");
  w.f32(v.flux_eff_score);
  w.key("range_score");
  w.f32(v.range_score);
  w.key("hit_eff_score");
  w.f32(v.hit_eff_score);
  w.key("pd_score");
  w.f32(v.pd_score);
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

void serialize_weapon_with_score(JsonWriter& w, const WeaponWithScore& v) {
  w.begin_object();
  w.key("weapon");
  serialize_weapon(w, v.weapon);
  w.key("score");
  serialize_weapon_score(w, v.score);
  w.key("color");
  w.string(v.color);
  w.end_object();
}

void serialize_weapons_payload(JsonWriter& w, const WeaponsPayload& p) {
  // The element writer is passed as a function, so the compact and the pretty text share one
  // definition of an element.
  common::write_list_object(w, "weapons", p.weapons, serialize_weapon_with_score);
}

std::string serialize_weapons_payload(const WeaponsPayload& p) {
  return common::pretty_list_document("weapons", p.weapons, 3584, serialize_weapon_with_score);
}

void append_weapons_payload_compact(std::string& out, const WeaponsPayload& p) {
  // The writer works directly on the caller's string, which must outlive it; `false` selects the
  // compact layout.
  JsonWriter w(out, false);
  serialize_weapons_payload(w, p);
}

namespace {

// In the array form the three optional texts must be present (null allowed); the texts
// and maps after `source` may be left off.
constexpr std::array<JsonField, 11> kWeaponFields{{
    {"id"},
    {"name"},
    {"source"},
    {"source_display", {}, true, true},
    {"file_path", {}, true, true},
    {"csv_path", {}, true, true},
    {"slot_size", {}, true, false},
    {"weapon_type", {}, true, false},
    {"damage_type", {}, true, false},
    {"raw_csv", {}, true, true},
    {"raw_wpn", {}, true, true},
}};

// The first nine entries line up with the `floats` array in deserialize_weapon_score, and
// "comment" must stay last. No entry sets the flags that let weapon fields be left off.
constexpr std::array<JsonField, 10> kScoreFields{{
    {"dps_score"},
    {"burst_score"},
    {"flux_eff_score"},
    {"range_score"},
    {"hit_eff_score"},
    {"pd_score"},
    {"utility_score"},
    {"efficiency_score"},
    {"total"},
    {"comment"},
}};

// Positions here are the case numbers in deserialize_weapon_with_score.
constexpr std::array<JsonField, 3> kWithScoreFields{{{"weapon"}, {"score"}, {"color"}}};

}  // namespace

Result<Weapon> deserialize_weapon(JsonReader& r) {
  Weapon v;
  // `i` is a position in kWeaponFields, not in the input. Each case must read the kind of value
  // that serialize_weapon writes for that key: 6 to 8 accept null, 9 and 10 are maps.
  auto field = [&](size_t i) -> Result<void> {
    switch (i) {
      case 0:
        return assign_field(r.read_string(), v.id);
      case 1:
        return assign_field(r.read_string(), v.name);
      case 2:
        return assign_field(r.read_string(), v.source);
      case 3:
        return assign_field(r.read_string(), v.source_display);
      case 4:
        return assign_field(r.read_string(), v.file_path);
      case 5:
        return assign_field(r.read_string(), v.csv_path);
      case 6:
        return assign_field(r.read_optional_string(), v.slot_size);
      case 7:
        return assign_field(r.read_optional_string(), v.weapon_type);
      case 8:
        return assign_field(r.read_optional_string(), v.damage_type);
      case 9:
        return assign_field(r.read_string_map(), v.raw_csv);
      // Takes position 10, "raw_wpn". A field added to the table needs its own case, or its value
      // would land here.
      default:
        return assign_field(r.read_string_map(), v.raw_wpn);
    }
  };
  if (auto ok = common::read_json_record(r, "struct Weapon", kWeaponFields, field, keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<ScoreBreakdown> deserialize_weapon_score(JsonReader& r) {
  ScoreBreakdown v;
  // Pointers into the local `v`, in the order of kScoreFields. Swapping two would compile and
  // silently exchange scores.
  float* floats[] = {&v.dps_score,     &v.burst_score,      &v.flux_eff_score,
                     &v.range_score,   &v.hit_eff_score,    &v.pd_score,
                     &v.utility_score, &v.efficiency_score, &v.total};
  auto field = [&](size_t i) -> Result<void> {
    // Position 5 reads a float into pd_score; position 9 is past the nine pointers and falls
    // through to the comment text.
    if (i < std::size(floats)) return assign_field(r.read_f32(), *floats[i]);
    return assign_field(r.read_string(), v.comment);
  };
  if (auto ok =
          common::read_json_record(r, "struct ScoreBreakdown", kScoreFields, field, keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<WeaponWithScore> deserialize_weapon_with_score(JsonReader& r) {
  WeaponWithScore v;
  auto field = [&](size_t i) -> Result<void> {
    switch (i) {
      case 0:
        // The nested reader consumes the whole weapon from the same cursor, and its failure fails
        // this record too.
        return assign_field(deserialize_weapon(r), v.weapon);
      case 1:
        return assign_field(deserialize_weapon_score(r), v.score);
      default:
        return assign_field(r.read_string(), v.color);
    }
  };
  if (auto ok = common::read_json_record(r, "struct WeaponWithScore", kWithScoreFields, field,
                                         keep_defaults);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<std::vector<WeaponWithScore>> deserialize_weapon_list(JsonReader& r) {
  // Reads the elements as a plain array, without the "weapons" key that
  // deserialize_weapons_payload expects around them.
  return common::read_record_array<WeaponWithScore>(r, deserialize_weapon_with_score);
}

Result<WeaponsPayload> deserialize_weapons_payload(JsonReader& r) {
  auto weapons = common::read_list_object<WeaponWithScore>(r, "struct WeaponsPayload", "weapons",
                                                           deserialize_weapon_with_score);
  if (!weapons) return common::fail(weapons.error());
  // Moves the vector out of the Result, so a long list is not copied.
  return WeaponsPayload{std::move(*weapons)};
}

Result<WeaponsPayload> deserialize_weapons_payload(std::string_view text) {
  // The lambda picks the JsonReader overload; the function's name alone would be ambiguous between
  // the two.
  return common::read_whole_document<WeaponsPayload>(
      text, [](JsonReader& r) { return deserialize_weapons_payload(r); });
}

}  // namespace hullscope::weapon
