#include "fighter/records.hpp"

#include <array>

namespace hullscope::fighter {

using common::JsonField;
using common::JsonReader;
using common::JsonWriter;
using common::Result;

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

void serialize_fighters_payload(JsonWriter& w, const FightersPayload& p) {
  w.begin_object();
  w.key("fighters");
  w.begin_array();
  for (const auto& e : p.fighters) serialize_fighter_with_score(w, e);
  w.end_array();
  w.end_object();
}

std::string serialize_fighters_payload(const FightersPayload& p) {
  std::string out;
  out.reserve(64 + p.fighters.size() * 2048);
  JsonWriter w(out, true);
  serialize_fighters_payload(w, p);
  return out;
}

namespace {

template <class T>
Result<void> assign(Result<T> value, T& dst) {
  if (!value) return common::fail(value.error());
  dst = std::move(*value);
  return {};
}

void keep_default(size_t) {}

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
constexpr std::array<JsonField, 1> kPayloadFields{{{"fighters"}}};

}  // namespace

Result<Fighter> deserialize_fighter(JsonReader& r) {
  Fighter v;
  std::string* texts[] = {&v.id,        &v.name,      &v.name_cn,    &v.source,
                          &v.source_display, &v.file_path, &v.csv_path, &v.role,
                          &v.role_desc};
  auto field = [&](size_t i) -> Result<void> {
    if (i < std::size(texts)) return assign(r.read_string(), *texts[i]);
    switch (i) {
      case 9: return assign(r.read_f32_or_null(), v.op_cost);
      case 10: return assign(r.read_i32(), v.num);
      case 11: return assign(r.read_f32_or_null(), v.refit_time);
      case 12: return assign(r.read_f32_or_null(), v.range);
      case 13: return assign(r.read_i32(), v.tier);
      case 14: return assign(r.read_string(), v.formation);
      case 15: return assign(r.read_string(), v.variant_id);
      case 16: return assign(r.read_string(), v.hull_id);
      case 17: return assign(r.read_string(), v.sprite_path);
      case 18: return assign(r.read_string(), v.mod_dir);
      case 19: return assign(r.read_string_map(), v.raw_ship);
      default: return assign(r.read_string_map(), v.raw_csv);
    }
  };
  if (auto ok = common::read_json_record(r, "struct Fighter", kFighterFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<FighterScoreBreakdown> deserialize_fighter_score(JsonReader& r) {
  FighterScoreBreakdown v;
  float* floats[] = {&v.offense_score, &v.survivability_score, &v.mobility_score,
                     &v.projection_score, &v.uptime_score, &v.utility_score,
                     &v.efficiency_score, &v.total};
  auto field = [&](size_t i) -> Result<void> {
    if (i < std::size(floats)) return assign(r.read_f32_or_null(), *floats[i]);
    return assign(r.read_string(), v.comment);
  };
  if (auto ok = common::read_json_record(r, "struct FighterScoreBreakdown", kScoreFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<FighterWithScore> deserialize_fighter_with_score(JsonReader& r) {
  FighterWithScore v;
  auto field = [&](size_t i) -> Result<void> {
    if (i == 0) return assign(deserialize_fighter(r), v.fighter);
    return assign(deserialize_fighter_score(r), v.score);
  };
  if (auto ok = common::read_json_record(r, "struct FighterWithScore", kWithScoreFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<std::vector<FighterWithScore>> deserialize_fighter_list(JsonReader& r) {
  std::vector<FighterWithScore> list;
  auto ok = r.read_array("a sequence", [&]() -> Result<void> {
    auto e = deserialize_fighter_with_score(r);
    if (!e) return common::fail(e.error());
    list.push_back(std::move(*e));
    return {};
  });
  if (!ok) return common::fail(ok.error());
  return list;
}

Result<FightersPayload> deserialize_fighters_payload(JsonReader& r) {
  FightersPayload v;
  auto field = [&](size_t) { return assign(deserialize_fighter_list(r), v.fighters); };
  if (auto ok = common::read_json_record(r, "struct FightersPayload", kPayloadFields, field,
                                         keep_default);
      !ok)
    return common::fail(ok.error());
  return v;
}

Result<FightersPayload> deserialize_fighters_payload(std::string_view text) {
  JsonReader r(text);
  auto p = deserialize_fighters_payload(r);
  if (!p) return p;
  if (auto end = r.finish(); !end) return common::fail(end.error());
  return p;
}

}  // namespace hullscope::fighter
