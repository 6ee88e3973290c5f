/*
 * Checks the JSON form of ship lists both ways: pretty and compact writing, and reading from
 * objects or positional arrays, with defaults and error messages. Small helpers build a filled
 * ship, compare records and splice JSON text, so that a failing case differs from a valid one in
 * one place. Non-finite numbers are written as null and come back as NaN, which shapes how floats
 * are compared here. The last test holds the writer for long lists against a single pass of the
 * plain one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ship/records.hpp"

using namespace hullscope;
using namespace hullscope::ship;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The score numbers keep their defaults of 0. 0.1f has no exact binary form, so it shows whether a
// float is printed briefly and still reads back to the same value. raw_csv is given out of key
// order, while the written text is sorted.
ShipWithScore sample_ship() {
  ShipWithScore e;
  Ship& s = e.ship;
  s.id = "lancer";
  s.name = "Lancer";
  s.source = "vanilla";
  s.source_display = "原版";
  s.file_path = "/g/voidfarer-core/data/hulls/lancer.ship";
  s.csv_path = "/g/voidfarer-core/data/hulls/ship_data.csv";
  s.hull_size = "FRIGATE";
  s.designation = "Escort";
  s.tech_mfg = "Core Yards";
  s.hitpoints = 1500;
  s.armor_rating = 0.1f;
  s.max_flux = 2250.5f;
  s.flux_dissipation = 150;
  s.max_speed = 120;
  s.shield_type = "FRONT";
  s.shield_arc = 90;
  s.fleet_pts = 6;
  s.sprite_path = "graphics/ships/lancer.png";
  s.mod_dir = "";
  s.raw_csv = {{"name", "Lancer"}, {"id", "lancer"}, {"Armor Rating", "0.1"}, {"8/6/4", "150"}};
  s.raw_ship = {{"hullSize", "FRIGATE"}, {"spriteName", "graphics/ships/lancer.png"}};
  e.score.comment = "评分功能开发中";
  return e;
}

// Stricter than == in one way and looser in another: NaN matches NaN, and 0.0 does not match -0.0,
// which == would call equal.
bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The comparison is written out by hand, so a field added to Ship must be added here too before a
// value lost in reading or writing shows up.
bool same(const ShipWithScore& x, const ShipWithScore& y) {
  const Ship &a = x.ship, &b = y.ship;
  return a.id == b.id && a.name == b.name && a.source == b.source &&
         a.source_display == b.source_display && a.file_path == b.file_path &&
         a.csv_path == b.csv_path && a.hull_size == b.hull_size && a.designation == b.designation &&
         a.tech_mfg == b.tech_mfg && same_float(a.hitpoints, b.hitpoints) &&
         same_float(a.armor_rating, b.armor_rating) && same_float(a.max_flux, b.max_flux) &&
         same_float(a.flux_dissipation, b.flux_dissipation) &&
         same_float(a.max_speed, b.max_speed) && a.shield_type == b.shield_type &&
         same_float(a.shield_arc, b.shield_arc) && same_float(a.fleet_pts, b.fleet_pts) &&
         a.sprite_path == b.sprite_path && a.mod_dir == b.mod_dir && a.raw_csv == b.raw_csv &&
         a.raw_ship == b.raw_ship && same_float(x.score.total, y.score.total) &&
         same_float(x.score.firepower_score, y.score.firepower_score) &&
         x.score.comment == y.score.comment;
}

std::string compact(const ShipList& p) {
  std::string s;
  common::append_compact_json(s, p);
  return s;
}

// A ship object holding every required field, `extra` spliced in before the last member.
std::string ship_object(const std::string& extra = "") {
  // `extra` must be empty or end with a comma, because "sprite_path" follows it directly. The
  // object leaves out the six members that have defaults: source_display, file_path, csv_path,
  // mod_dir, raw_csv and raw_ship.
  return R"({"id":"a","name":"A","source":"vanilla","hull_size":"","designation":"",)"
         R"("tech_mfg":"","hitpoints":1,"armor_rating":2,"max_flux":3,"flux_dissipation":4,)"
         R"("max_speed":5,"shield_type":"NONE","shield_arc":6,"fleet_pts":7,)" +
         extra + R"("sprite_path":""})";
}

std::string payload_of(const std::string& ship, const std::string& score = "{}") {
  // The default score "{}" is valid, as every score member may be absent.
  return R"({"ships":[{"ship":)" + ship + R"(,"score":)" + score + "}]}";
}

// The 18 required-and-leading values of a ship's array form.
constexpr const char* kShipArray18 =
    R"(["a","A","vanilla","原版","/f.ship","/s.csv","FRIGATE","","",1,2,3,4,5,"NONE",6,7,"p.png")";

}  // namespace

TEST(ShipJson, BothLayoutsReadBackAlike) {
  ShipList p{{sample_ship(), sample_ship()}};
  // The second ship covers what the first does not: characters that need escapes, a mod folder and
  // an empty map.
  p.ships[1].ship.id = "tab\there\x01";
  p.ships[1].ship.mod_dir = "/g/mods/m";
  p.ships[1].ship.raw_ship.clear();
  for (const std::string& text : {common::pretty_list_text(p), compact(p)}) {
    auto back = common::read_record_text<ShipList>(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->ships.size(), 2u);
    EXPECT_TRUE(same(back->ships[0], p.ships[0]));
    EXPECT_TRUE(same(back->ships[1], p.ships[1]));
  }
}

// The cache must read back what it wrote, also when a table cell was "inf" or "nan".
TEST(ShipJson, NonFiniteStatisticsRoundTripAsNull) {
  ShipList p{{sample_ship()}};
  p.ships[0].ship.hitpoints = kInf;
  p.ships[0].ship.flux_dissipation = kNaN;
  // Null carries no sign or kind, so both infinities read back as NaN. That is why the values are
  // checked one by one and not with same().
  p.ships[0].ship.max_speed = -kInf;
  p.ships[0].score.total = kNaN;
  std::string pretty = common::pretty_list_text(p);
  EXPECT_THAT(pretty, HasSubstr("\"hitpoints\": null,"));
  EXPECT_THAT(pretty, HasSubstr("\"flux_dissipation\": null,"));
  for (const std::string& text : {pretty, compact(p)}) {
    auto back = common::read_record_text<ShipList>(text);
    ASSERT_TRUE(back) << back.error().message;
    const Ship& s = back->ships[0].ship;
    EXPECT_TRUE(std::isnan(s.hitpoints));
    EXPECT_TRUE(std::isnan(s.flux_dissipation));
    EXPECT_TRUE(std::isnan(s.max_speed));
    EXPECT_TRUE(std::isnan(back->ships[0].score.total));
    // A finite value beside the nulls has to come back exactly.
    EXPECT_EQ(s.armor_rating, 0.1f);
  }
}

TEST(ShipJson, PrettyLayout) {
  // An empty list stays on one line even in the pretty layout.
  EXPECT_EQ(common::pretty_list_text(ShipList{}), "{\n  \"ships\": []\n}");
  EXPECT_EQ(compact(ShipList{}), R"({"ships":[]})");

  ShipWithScore e = sample_ship();
  e.ship.raw_ship.clear();
  // Given as "b" then "A", the keys come out sorted by byte value, where capitals precede small
  // letters. The cleared raw_ship shows that an empty map prints as {} without a line break.
  e.ship.raw_csv = {{"b", "2"}, {"A", "1"}};
  std::string text = common::pretty_list_text(ShipList{{e}});
  EXPECT_THAT(text, StartsWith("{\n  \"ships\": [\n    {\n      \"ship\": {\n        \"id\": "
                               "\"lancer\",\n"));
  EXPECT_THAT(text, HasSubstr("\n        \"raw_csv\": {\n          \"A\": \"1\",\n          "
                              "\"b\": \"2\"\n        },\n        \"raw_ship\": {}\n      },\n"));
  EXPECT_THAT(text, HasSubstr("\n      \"score\": {\n        \"firepower_score\": 0.0,\n"));
  EXPECT_THAT(text, HasSubstr("\"total\": 0.0,\n        \"comment\": \"评分功能开发中\"\n      }\n"
                              "    }\n  ]\n}"));
  // The text ends at the brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
}

TEST(ShipJson, CompactFieldOrderAndForms) {
  ShipWithScore e = sample_ship();
  e.ship.id = "tab\t\x01中";
  std::string text = compact(ShipList{{e}});
  EXPECT_THAT(text, StartsWith(R"({"ships":[{"ship":{"id":"tab\t\u0001中","name":"Lancer",)"
                               R"("source":"vanilla","source_display":"原版","file_path":)"));
  // Whole numbers keep ".0", and 0.1f prints as 0.1, not with the extra digits it would show after
  // widening to double.
  EXPECT_THAT(text, HasSubstr(R"("tech_mfg":"Core Yards","hitpoints":1500.0,"armor_rating":0.1,)"
                              R"("max_flux":2250.5,"flux_dissipation":150.0,"max_speed":120.0,)"
                              R"("shield_type":"FRONT","shield_arc":90.0,"fleet_pts":6.0,)"
                              R"("sprite_path":"graphics/ships/lancer.png","mod_dir":"",)"
                              R"("raw_csv":{"8/6/4":"150","Armor Rating":"0.1","id":"lancer",)"
                              R"("name":"Lancer"},"raw_ship":{)"));
  EXPECT_THAT(text,
              HasSubstr(R"(},"score":{"firepower_score":0.0,"defense_score":0.0,)"
                        R"("mobility_score":0.0,"flux_score":0.0,"utility_score":0.0,)"
                        R"("efficiency_score":0.0,"total":0.0,"comment":"评分功能开发中"}}]})"));
}

TEST(ShipJson, ObjectAndArrayForms) {
  // Unknown keys are skipped whatever they hold, and "Id" is unknown because keys are
  // case-sensitive. In the array form, 18 values reach sprite_path and three more may follow, so
  // 21 read and 22 fail. ["a","A","vanilla"] fails at length 6, not 3: positions 3 to 5 have
  // defaults, and hull_size at 6 is the first that does not. kShipArray18 has no closing bracket,
  // so each case adds its own ending. The 13 characters replaced are exactly "hitpoints":1 with
  // its quotes.
  struct Case {
    std::string text;
    const char* error;  // a part of the message, or nullptr when the text reads
  } cases[] = {
      {payload_of(ship_object()), nullptr},
      {payload_of(ship_object(R"("colour":[1,{"x":null}],"Id":"b",)")), nullptr},
      {payload_of(R"({"name":"A"})"), "missing field `id`"},
      {payload_of(ship_object(R"("id":"again",)")), "duplicate field `id`"},
      {payload_of(R"({"id":"a","name":"A","source":"v","hull_size":"","designation":"",)"
                  R"("tech_mfg":"","hitpoints":1,"armor_rating":2,"max_flux":3,)"
                  R"("flux_dissipation":4,"max_speed":5,"shield_type":"","shield_arc":6,)"
                  R"("fleet_pts":7})"),
       "missing field `sprite_path`"},
      {payload_of(ship_object(R"("mod_dir":null,)")), "invalid type: null, expected a string"},
      {payload_of(ship_object(R"("raw_csv":{"a":1},)")), "invalid type"},
      {payload_of(ship_object().replace(ship_object().find("\"hitpoints\":1"), 13,
                                        R"("hitpoints":"1500")")),
       "invalid type: string \"1500\""},
      {payload_of(
           ship_object().replace(ship_object().find("\"hitpoints\":1"), 13, R"("hitpoints":true)")),
       "invalid type"},
      {payload_of(ship_object().replace(ship_object().find("\"hitpoints\":1"), 13,
                                        R"("hitpoints":1e400)")),
       "number out of range"},
      {payload_of(std::string(kShipArray18) + "]"), nullptr},
      {payload_of(std::string(kShipArray18) + R"(,"/m",{"k":"v"},{}])"), nullptr},
      {payload_of(std::string(kShipArray18) + R"(,"/m",{},{},"extra"])"), "invalid length 22"},
      {payload_of(R"(["a","A","vanilla"])"),
       "invalid length 6, expected struct Ship with 21 elements"},
      {payload_of("\"ship\""), "expected struct Ship"},
      {payload_of(ship_object(), "[]"), nullptr},
      {payload_of(ship_object(), R"([1,2,3,4,5,6,7,"c"])"), nullptr},
      {payload_of(ship_object(), "7"), "expected struct ShipScoreBreakdown"},
      {R"({"ships":[{"ship":)" + ship_object() + "}]}", "missing field `score`"},
      {R"({"ships":[[)" + ship_object() + "]]}",
       "invalid length 1, expected struct ShipWithScore with 2 elements"},
      {"{}", "missing field `ships`"},
      {"[[]]", nullptr},
      {"[]", "invalid length 0, expected struct ShipsPayload with 1 element"},
      {R"({"ships":{}})", "invalid type"},
      {R"({"ships":[]} x)", "trailing characters"},
      {"{\"ships\":[]} \r\n\t", nullptr},
  };
  for (const auto& c : cases) {
    auto p = common::read_record_text<ShipList>(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(p) << c.text << "\n" << p.error().message;
    } else {
      ASSERT_FALSE(p) << c.text;
      EXPECT_THAT(p.error().message, HasSubstr(c.error)) << c.text;
      // Each failure must also say where in the text it happened.
      EXPECT_THAT(p.error().message, HasSubstr(" at line ")) << c.text;
    }
  }
}

TEST(ShipJson, DefaultsAndNumberReading) {
  // 1e39 fits a double but not a float, so it reads as infinity without an error; 1e400 in the
  // cases above exceeds even a double and is refused.
  auto p = common::read_record_text<ShipList>(payload_of(ship_object(), R"({"total":1e39})"));
  ASSERT_TRUE(p) << p.error().message;
  const ShipWithScore& e = p->ships[0];
  EXPECT_EQ(e.ship.source_display, "");
  EXPECT_EQ(e.ship.file_path, "");
  EXPECT_EQ(e.ship.csv_path, "");
  EXPECT_EQ(e.ship.mod_dir, "");
  EXPECT_TRUE(e.ship.raw_csv.empty());
  EXPECT_TRUE(e.ship.raw_ship.empty());
  EXPECT_EQ(e.ship.hitpoints, 1.0f);
  EXPECT_EQ(e.score.total, kInf);
  EXPECT_EQ(e.score.firepower_score, 0.0f);
  EXPECT_EQ(e.score.comment, "");

  // A score array may stop early: its one value goes to the first member, firepower_score, and the
  // others keep their defaults. The ship array likewise ends before mod_dir, which stays empty.
  auto a = common::read_record_text<ShipList>(payload_of(std::string(kShipArray18) + "]", "[1.5]"));
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->ships[0].ship.source_display, "原版");
  EXPECT_EQ(a->ships[0].ship.sprite_path, "p.png");
  EXPECT_EQ(a->ships[0].ship.mod_dir, "");
  EXPECT_EQ(a->ships[0].score.firepower_score, 1.5f);
  EXPECT_EQ(a->ships[0].score.defense_score, 0.0f);
}

// Long lists are written in slices on several threads; the joined text is one pass's.
TEST(ShipJson, LongListPrettyTextEqualsOnePass) {
  ShipList p;
  for (int i = 0; i < 1100; ++i) {
    p.ships.push_back(sample_ship());
    // Distinct ids make the order visible: with equal ships, slices joined in the wrong order
    // would give the same text.
    p.ships.back().ship.id = "s" + std::to_string(i);
  }
  std::string one_pass;
  // The second argument selects the pretty layout, so both texts differ only in how they were put
  // together.
  common::JsonWriter w(one_pass, true);
  common::write_record(w, p);
  EXPECT_EQ(common::pretty_list_text(p), one_pass);
}
