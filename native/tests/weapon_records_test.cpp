/*
 * Checks that weapon lists survive the trip to JSON and back, and that the text has the exact
 * expected form. A list goes out through append_compact_json or pretty_list_text and comes back
 * through read_record_text, which yields either the list or an error whose message ends with a
 * position. One sample element feeds the smaller writer tests, while payload_with wraps raw weapon
 * or score text so that the reader can be given odd or broken input. The last test compares two
 * ways of writing a long list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "weapon/records.hpp"

using namespace hullscope;
using namespace hullscope::weapon;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// slot_size and raw_wpn stay unset, so the layouts below show null for a missing optional text and
// {} for an empty map.
WeaponWithScore sample_element() {
  WeaponWithScore e;
  e.weapon.id = "w1";
  e.weapon.name = "Gun";
  e.weapon.source = "vanilla";
  e.weapon.source_display = "原版";
  e.weapon.file_path = "/g/w1.wpn";
  e.weapon.csv_path = "/g/weapon_data.csv";
  e.weapon.weapon_type = "BALLISTIC";
  e.weapon.damage_type = "KINETIC";
  // The keys are given unsorted; the written text has them in byte order, where the capital of
  // "Hints" comes first.
  e.weapon.raw_csv = {{"name", "Gun"}, {"id", "w1"}, {"Hints", "PD"}, {"type", "KINETIC"}};
  // The values follow the field order, which is also the order in the JSON. 12.3 has no exact
  // binary form, so it shows that the writer prints the short text and not the float's long
  // expansion.
  e.score = {100.0f, 87.5f, 12.3f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 50.25f, "好"};
  e.color = "#ff0000";
  return e;
}

// Optional texts are compared as optionals, so an unset one does not equal an empty one, and a
// null read back as "" would be caught.
bool same(const Weapon& a, const Weapon& b) {
  return a.id == b.id && a.name == b.name && a.source == b.source &&
         a.source_display == b.source_display && a.file_path == b.file_path &&
         a.csv_path == b.csv_path && a.slot_size == b.slot_size && a.weapon_type == b.weapon_type &&
         a.damage_type == b.damage_type && a.raw_csv == b.raw_csv && a.raw_wpn == b.raw_wpn;
}

std::string compact(const WeaponList& p) {
  std::string s;
  common::append_compact_json(s, p);
  return s;
}

// Whole numbers stand in the float fields, a form the reader must accept, so rows using this
// default test the weapon part alone.
constexpr const char* kScore =
    R"({"dps_score":1,"burst_score":2,"flux_eff_score":3,"range_score":4,"hit_eff_score":5,)"
    R"("pd_score":6,"utility_score":7,"efficiency_score":8,"total":9,"comment":""})";

// A payload text holding one element whose weapon is `weapon` (and score `score`).
std::string payload_with(const std::string& weapon, const std::string& score = kScore) {
  // The fragments are pasted in unchecked, which lets a caller put an array, a bare string or
  // broken JSON where the weapon or the score belongs.
  return R"({"weapons":[{"weapon":)" + weapon + R"(,"score":)" + score + R"(,"color":"#fff"}]})";
}

}  // namespace

TEST(WeaponJson, FloatForms) {
  struct Case {
    float v;
    // Whole values in plain form keep a ".0", and exponents carry no plus sign. 1e12 is still
    // written in plain digits but 1e13 is not; at the small end 0.000123 is plain and 1e-7 is not.
    const char* text;
  } cases[] = {
      {100.0f, "100.0"},
      {87.5f, "87.5"},
      {12.3f, "12.3"},
      {0.000123f, "0.000123"},
      {1e-7f, "1e-7"},
      {1.5e20f, "1.5e20"},
      {1e13f, "1e13"},
      {1e12f, "1000000000000.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-3.25f, "-3.25"},
      {3e14f, "3e14"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    WeaponList p{{sample_element()}};
    p.weapons[0].score.total = c.v;
    std::string text = compact(p);
    // The member names on both sides pin the whole number; looking for "100.0" alone would also
    // accept 100.01.
    EXPECT_THAT(text, HasSubstr(std::string(R"("total":)") + c.text + R"(,"comment")")) << c.text;
    auto back = common::read_record_text<WeaponList>(text);
    if (std::isfinite(c.v)) {
      ASSERT_TRUE(back) << back.error().message;
      float got = back->weapons[0].score.total;
      EXPECT_EQ(got, c.v) << c.text;
      // 0.0 equals -0.0 under ==, so the sign of zero needs a check of its own.
      EXPECT_EQ(std::signbit(got), std::signbit(c.v)) << c.text;
    } else {
      // A non-finite score is written as null, which no float field accepts.
      ASSERT_FALSE(back) << c.text;
      EXPECT_THAT(back.error().message, HasSubstr("invalid type: null, expected f32"));
    }
  }
}

TEST(WeaponJson, StringEscapes) {
  struct Case {
    // The zero byte needs an explicit length, as a string built from the plain literal would stop
    // at it and be empty.
    std::string text;
    // Backspace, tab, newline, form feed and carriage return have short escapes; the other control
    // bytes here use the four-digit form with lower-case hex. The slash, 0x7f and non-ASCII text,
    // U+2028 included, go out as they are.
    std::string json;
  } cases[] = {
      {"a\tb\nc", R"("a\tb\nc")"},
      {std::string("\x01", 1), R"("\u0001")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x1f\x0b", R"("\u001f\u000b")"},
      {"\b\f\r", R"("\b\f\r")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"激光炮\u2028", "\"激光炮\u2028\""},
  };
  for (const auto& c : cases) {
    WeaponList p{{sample_element()}};
    p.weapons[0].score.comment = c.text;
    // The same text serves as map key and value, so escaping is tested on member names too.
    p.weapons[0].weapon.raw_wpn = {{c.text, c.text}};
    std::string text = compact(p);
    EXPECT_THAT(text, HasSubstr(R"("comment":)" + c.json + "}")) << c.json;
    EXPECT_THAT(text, HasSubstr(R"("raw_wpn":{)" + c.json + ":" + c.json + "}")) << c.json;
    auto back = common::read_record_text<WeaponList>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->weapons[0].score.comment, c.text);
    EXPECT_EQ(back->weapons[0].weapon.raw_wpn, p.weapons[0].weapon.raw_wpn);
  }
}

TEST(WeaponJson, PrettyAndCompactLayouts) {
  // An empty list keeps its brackets on one line even in the indented layout, and no newline ends
  // the text.
  EXPECT_EQ(common::pretty_list_text(WeaponList{}), "{\n  \"weapons\": []\n}");
  EXPECT_EQ(compact(WeaponList{}), R"({"weapons":[]})");

  WeaponList one{{sample_element()}};
  EXPECT_EQ(common::pretty_list_text(one),
            R"({
  "weapons": [
    {
      "weapon": {
        "id": "w1",
        "name": "Gun",
        "source": "vanilla",
        "source_display": "原版",
        "file_path": "/g/w1.wpn",
        "csv_path": "/g/weapon_data.csv",
        "slot_size": null,
        "weapon_type": "BALLISTIC",
        "damage_type": "KINETIC",
        "raw_csv": {
          "Hints": "PD",
          "id": "w1",
          "name": "Gun",
          "type": "KINETIC"
        },
        "raw_wpn": {}
      },
      "score": {
        "dps_score": 100.0,
        "burst_score": 87.5,
        "flux_eff_score": 12.3,
        "range_score": 0.0,
        "hit_eff_score": 0.5,
        "pd_score": 0.0,
        "utility_score": 0.0,
        "efficiency_score": 1.0,
        "total": 50.25,
        "comment": "好"
      },
      "color": "#ff0000"
    }
  ]
})");

  WeaponList two{{sample_element(), sample_element()}};
  two.weapons[1].weapon.id = "w2";
  std::string elem =
      R"({"weapon":{"id":"w1","name":"Gun","source":"vanilla","source_display":"原版",)"
      R"("file_path":"/g/w1.wpn","csv_path":"/g/weapon_data.csv","slot_size":null,)"
      R"("weapon_type":"BALLISTIC","damage_type":"KINETIC","raw_csv":{"Hints":"PD","id":"w1",)"
      R"("name":"Gun","type":"KINETIC"},"raw_wpn":{}},"score":{"dps_score":100.0,)"
      R"("burst_score":87.5,"flux_eff_score":12.3,"range_score":0.0,"hit_eff_score":0.5,)"
      R"("pd_score":0.0,"utility_score":0.0,"efficiency_score":1.0,"total":50.25,)"
      R"("comment":"好"},"color":"#ff0000"})";
  std::string elem2 = elem;
  // find stops at the first hit, the weapon's own id, and 9 is the length of that member with its
  // quotes and colon. The id inside raw_csv stays w1, since the list had only weapon.id changed.
  elem2.replace(elem2.find(R"("id":"w1")"), 9, R"("id":"w2")");
  EXPECT_EQ(compact(two), R"({"weapons":[)" + elem + "," + elem2 + "]}");

  // Appending leaves what the buffer already held.
  std::string buf = "x";
  common::append_compact_json(buf, WeaponList{});
  EXPECT_EQ(buf, R"(x{"weapons":[]})");
}

TEST(WeaponJson, RoundTripBothLayouts) {
  WeaponList p{{sample_element(), sample_element()}};
  p.weapons[1].weapon.slot_size = "LARGE";
  // With slot_size set and damage_type unset, the second element has its null where the first has
  // a text, and the reverse.
  p.weapons[1].weapon.damage_type.reset();
  p.weapons[1].weapon.raw_wpn = {{"type", "ENERGY"}, {"size", "LARGE"}};
  for (const std::string& text : {common::pretty_list_text(p), compact(p)}) {
    auto back = common::read_record_text<WeaponList>(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->weapons.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(same(back->weapons[i].weapon, p.weapons[i].weapon)) << i;
      EXPECT_EQ(back->weapons[i].score.flux_eff_score, 12.3f);
      EXPECT_EQ(back->weapons[i].score.comment, "好");
      EXPECT_EQ(back->weapons[i].color, "#ff0000");
    }
  }
}

TEST(WeaponJson, ReaderAcceptsOtherForms) {
  struct Case {
    const char* what;
    std::string text;
    // The eleven values stand in field order. Objects need id, name and source; the other members
    // may be left out. Arrays of 9 or 10 are accepted because the last two positions, raw_csv and
    // raw_wpn, default to empty maps, while an unset text before them is given as null.
    Weapon expect;
  } cases[] = {
      {"only the required texts",
       payload_with(R"({"id":"a","name":"n","source":"s"})"),
       {"a", "n", "s", "", "", "", {}, {}, {}, {}, {}}},
      {"null optional texts, unknown members with nested values, any order",
       payload_with(R"({"raw_wpn":{"k":"v"},"extra":{"a":[1,{"b":null}],"c":true},)"
                    R"("slot_size":null,"damage_type":"ENERGY","name":"n","Id":5,)"
                    R"("source":"s","id":"a","weapon_type":null})"),
       {"a", "n", "s", "", "", "", {}, {}, "ENERGY", {}, {{"k", "v"}}}},
      {"a repeated map key keeps the later value",
       payload_with(R"({"id":"a","name":"n","source":"s","raw_csv":{"k":"1","k":"2"}})"),
       {"a", "n", "s", "", "", "", {}, {}, {}, {{"k", "2"}}, {}}},
      {"array of 9",
       payload_with(R"(["a","n","s","d","f","c",null,"T","D"])"),
       {"a", "n", "s", "d", "f", "c", {}, "T", "D", {}, {}}},
      {"array of 10",
       payload_with(R"(["a","n","s","d","f","c","S","T","D",{"x":"y"}])"),
       {"a", "n", "s", "d", "f", "c", "S", "T", "D", {{"x", "y"}}, {}}},
      {"array of 11 with white space around",
       " \t\r\n" + payload_with(R"([ "a","n","s","d","f","c","S","T","D",{},{"x":"y"} ])") +
           "\r\n\t ",
       {"a", "n", "s", "d", "f", "c", "S", "T", "D", {}, {{"x", "y"}}}},
  };
  for (const auto& c : cases) {
    auto back = common::read_record_text<WeaponList>(c.text);
    ASSERT_TRUE(back) << c.what << ": " << back.error().message;
    ASSERT_EQ(back->weapons.size(), 1u);
    EXPECT_TRUE(same(back->weapons[0].weapon, c.expect)) << c.what;
  }

  // Whole numbers and exponents read as floats; array forms of the other records.
  auto back = common::read_record_text<WeaponList>(
      R"([[[["a","n","s","","","",null,null,null],[87,-2,1e2,0.5,1E-7,0,0,0,1e39,"c"],"#000"]]])");
  // The four opening brackets are the payload, its list, one element and the weapon, with each
  // record written as an array in field order.
  ASSERT_TRUE(back) << back.error().message;
  const auto& s = back->weapons[0].score;
  EXPECT_EQ(s.dps_score, 87.0f);
  EXPECT_EQ(s.burst_score, -2.0f);
  EXPECT_EQ(s.flux_eff_score, 100.0f);
  EXPECT_EQ(s.hit_eff_score, 1e-7f);
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it turns into infinity.
  // 1e400 is beyond the double range too and is rejected in the next test.
  EXPECT_EQ(s.total, std::numeric_limits<float>::infinity());
  EXPECT_EQ(back->weapons[0].color, "#000");
}

TEST(WeaponJson, ReaderRejects) {
  // The brackets balance, so the depth is what fails, even inside an unknown member whose value is
  // not kept.
  std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    const char* what;
    // Array errors give the position that could not be filled. With 8 weapon items, damage_type at
    // index 8 is absent, hence length 8. With 4, file_path and csv_path at indexes 4 and 5 take
    // their defaults and slot_size at index 6 fails, hence length 6.
    std::string text;
    // Broken syntax is reported ahead of a wrong type: nul, tru, -x and the bad escape name the
    // broken token, although a well-formed value of that kind would be refused there as well.
    std::string message;  // the start of the error text
  } cases[] = {
      {"missing required field", payload_with(R"({"id":"a","name":"n"})"),
       "missing field `source`"},
      {"a name differing in case is unknown", payload_with(R"({"Id":"a","name":"n","source":"s"})"),
       "missing field `id`"},
      {"field given twice", payload_with(R"({"id":"a","name":"n","source":"s","name":"m"})"),
       "duplicate field `name`"},
      {"duplicate in the payload", R"({"weapons":[],"weapons":[]})", "duplicate field `weapons`"},
      {"missing list", R"({"other":[]})", "missing field `weapons`"},
      {"null in a defaulted text",
       payload_with(R"({"id":"a","name":"n","source":"s","source_display":null})"),
       "invalid type: null, expected a string"},
      {"null in a defaulted map",
       payload_with(R"({"id":"a","name":"n","source":"s","raw_wpn":null})"),
       "invalid type: null, expected a map"},
      {"a map value that is no string",
       payload_with(R"({"id":"a","name":"n","source":"s","raw_csv":{"k":1}})"),
       "invalid type: integer `1`, expected a string"},
      {"number for a text", payload_with(R"({"id":5,"name":"n","source":"s"})"),
       "invalid type: integer `5`, expected a string"},
      {"weapon array of 8", payload_with(R"(["a","n","s","d","f","c",null,null])"),
       "invalid length 8, expected struct Weapon with 11 elements"},
      {"weapon array of 4 skips the defaulted positions", payload_with(R"(["a","n","s","d"])"),
       "invalid length 6, expected struct Weapon with 11 elements"},
      {"weapon array of 12", payload_with(R"(["a","n","s","d","f","c",null,null,null,{},{},{}])"),
       "invalid length 12"},
      {"score array of 9",
       payload_with(R"({"id":"a","name":"n","source":"s"})", "[1,2,3,4,5,6,7,8,9]"),
       "invalid length 9, expected struct ScoreBreakdown with 10 elements"},
      {"element array of 2",
       R"({"weapons":[[{"id":"a","name":"n","source":"s"},[1,2,3,4,5,6,7,8,9,""]]]})",
       "invalid length 2, expected struct WeaponWithScore with 3 elements"},
      {"payload array of 0", "[]",
       "invalid length 0, expected struct WeaponsPayload with 1 element"},
      {"a record of the wrong kind", payload_with(R"("w1")"),
       "invalid type: string \"w1\", expected struct Weapon"},
      {"payload of the wrong kind", "5",
       "invalid type: integer `5`, expected struct WeaponsPayload"},
      {"null score",
       payload_with(R"({"id":"a","name":"n","source":"s"})", R"([null,2,3,4,5,6,7,8,9,""])"),
       "invalid type: null, expected f32"},
      {"string score",
       payload_with(R"({"id":"a","name":"n","source":"s"})", R"(["1",2,3,4,5,6,7,8,9,""])"),
       "invalid type: string \"1\", expected f32"},
      {"score beyond the double range",
       payload_with(R"({"id":"a","name":"n","source":"s"})", R"([1e400,2,3,4,5,6,7,8,9,""])"),
       "number out of range"},
      {"trailing characters", "{\"weapons\":[]}\n x", "trailing characters"},
      {"a second value", "{\"weapons\":[]} {}", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF{\"weapons\":[]}", "expected value"},
      {"form feed as white space", "\f{\"weapons\":[]}", "expected value"},
      {"empty text", "", "EOF while parsing a value"},
      {"cut short", "{\"weapons\":[", "EOF while parsing a list"},
      {"unknown member not well-formed", R"({"weapons":[],"x":[1,]})", "trailing comma"},
      {"nesting too deep in an unknown member", R"({"x":)" + deep + R"(,"weapons":[]})",
       "recursion limit exceeded"},
      {"a broken literal is no null", R"({"weapons":nul})", "expected ident"},
      {"a word is no boolean", payload_with(R"(tru)"), "expected ident"},
      {"a broken number where a record goes", payload_with("-x"), "invalid number"},
      {"a broken string where a record goes", payload_with(R"("\q")"), "invalid escape"},
      {"invalid UTF-8 in a string", "{\"weapons\":[],\"\xC3\x28\":1}", "invalid unicode"},
  };
  for (const auto& c : cases) {
    auto back = common::read_record_text<WeaponList>(c.text);
    ASSERT_FALSE(back) << c.what;
    // rfind with start 0 can match only at the beginning, which makes this a prefix test; the
    // position at the end of the message is checked next.
    EXPECT_EQ(back.error().message.rfind(c.message, 0), 0u)
        << c.what << ": " << back.error().message;
    EXPECT_THAT(back.error().message, MatchesRegex(".* at line [0-9]+ column [0-9]+")) << c.what;
  }
}

TEST(WeaponJson, ErrorPositions) {
  auto back = common::read_record_text<WeaponList>("{\n  \"weapons\": []\n}\n x");
  ASSERT_FALSE(back);
  // Lines and columns count from 1: the x is the second character of the fourth line, after one
  // space.
  EXPECT_EQ(back.error().message, "trailing characters at line 4 column 2");

  back = common::read_record_text<WeaponList>("{\n  \"weapons\": [\n    {\"weapon\": 1}]}");
  ASSERT_FALSE(back);
  // The column is that of the digit: four spaces, a brace, the 8 characters of the quoted name, a
  // colon and a space put it at 16.
  EXPECT_EQ(back.error().message,
            "invalid type: integer `1`, expected struct Weapon at line 3 column 16");
}

// A long list is written in slices; the text must be what one pass writes.
TEST(WeaponListText, SlicedPrettyTextEqualsOnePass) {
  WeaponList p;
  for (int i = 0; i < 1300; ++i) {
    WeaponWithScore e;
    e.weapon.id = "w" + std::to_string(i);
    e.weapon.raw_csv = {{"id", e.weapon.id}};
    // Division by 8 is exact in binary and gives one to three decimals, such as 1299 / 8 =
    // 162.375, so the elements differ in length.
    e.score.total = static_cast<float>(i) / 8.0f;
    e.color = "#112233";
    p.weapons.push_back(e);
  }
  std::string one_pass;
  // The writer fills one_pass as write_record runs, and true selects the indented layout, which
  // the comparison with pretty_list_text depends on.
  common::JsonWriter w(one_pass, true);
  common::write_record(w, p);
  EXPECT_EQ(common::pretty_list_text(p), one_pass);
  auto back = common::read_record_text<WeaponList>(one_pass);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->weapons.size(), 1300u);
}
