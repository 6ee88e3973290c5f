#include "weapon/models.hpp"

#include <array>

namespace hullscope::weapon {

using common::JsonField;
using common::JsonReader;
using common::JsonWriter;
using common::Result;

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
  w.begin_object();
  w.key("weapons");
  w.begin_array();
  for (const auto& e : p.weapons) serialize_weapon_with_score(w, e);
  w.end_array();
  w.end_object();
}

std::string serialize_weapons_payload(const WeaponsPayload& p) {
  std::string out;
  JsonWriter w(out, true);
  serialize_weapons_payload(w, p);
  return out;
}

void append_weapons_payload_compact(std::string& out, const WeaponsPayload& p) {
  JsonWriter w(out, false);
  serialize_weapons_payload(w, p);
}

namespace {

// Reads a field's value into `dst`, passing on the reader's error.
template <class T>
Result<void> assign(Result<T> value, T& dst) {
  if (!value) return common::fail(value.error());
  dst = std::move(*value);
  return {};
}

void keep_default(size_t) {}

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

constexpr std::array<JsonField, 3> kWithScoreFields{{{"weapon"}, {"score"}, {"color"}}};
constexpr std::array<JsonField, 1> kPayloadFields{{{"weapons"}}};

}  // namespace

Result<Weapon> deserialize_weapon(JsonReader& r) {
  Weapon v;
  auto field = [&](size_t i) -> Result<void> {
    switch (i) {
      case 0: return assign(r.read_string(), v.id);
      case 1: return assign(r.read_string(), v.name);
      case 2: return assign(r.read_string(), v.source);
      case 3: return assign(r.read_string(), v.source_display);
      case 4: return assign(r.read_string(), v.file_path);
      case 5: return assign(r.read_string(), v.csv_path);
      case 6: return assign(r.read_optional_string(), v.slot_size);
      case 7: return assign(r.read_optional_string(), v.weapon_type);
      case 8: return assign(r.read_optional_string(), v.damage_type);
      case 9: return assign(r.read_string_map(), v.raw_csv);
      default: return assign(r.read_string_map(), v.raw_wpn);
    }
  };
  if (auto ok = common::read_json_record(r, "struct Weapon", kWeaponFields, field, keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<ScoreBreakdown> deserialize_weapon_score(JsonReader& r) {
  ScoreBreakdown v;
  float* floats[] = {&v.dps_score,     &v.burst_score, &v.flux_eff_score,
                     &v.range_score,   &v.hit_eff_score, &v.pd_score,
                     &v.utility_score, &v.efficiency_score, &v.total};
  auto field = [&](size_t i) -> Result<void> {
    if (i < std::size(floats)) return assign(r.read_f32(), *floats[i]);
    return assign(r.read_string(), v.comment);
  };
  if (auto ok = common::read_json_record(r, "struct ScoreBreakdown", kScoreFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<WeaponWithScore> deserialize_weapon_with_score(JsonReader& r) {
  WeaponWithScore v;
  auto field = [&](size_t i) -> Result<void> {
    switch (i) {
      case 0: return assign(deserialize_weapon(r), v.weapon);
      case 1: return assign(deserialize_weapon_score(r), v.score);
      default: return assign(r.read_string(), v.color);
    }
  };
  if (auto ok = common::read_json_record(r, "struct WeaponWithScore", kWithScoreFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<std::vector<WeaponWithScore>> deserialize_weapon_list(JsonReader& r) {
  std::vector<WeaponWithScore> list;
  auto ok = r.read_array("a sequence", [&]() -> Result<void> {
    auto e = deserialize_weapon_with_score(r);
    if (!e) return common::fail(e.error());
    list.push_back(std::move(*e));
    return {};
  });
  if (!ok) return common::fail(ok.error());
  return list;
}

Result<WeaponsPayload> deserialize_weapons_payload(JsonReader& r) {
  WeaponsPayload v;
  auto field = [&](size_t) { return assign(deserialize_weapon_list(r), v.weapons); };
  if (auto ok = common::read_json_record(r, "struct WeaponsPayload", kPayloadFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<WeaponsPayload> deserialize_weapons_payload(std::string_view text) {
  JsonReader r(text);
  auto p = deserialize_weapons_payload(r);
  if (!p) return p;
  if (auto end = r.finish(); !end) return common::fail(end.error());
  return p;
}

}  // namespace hullscope::weapon
