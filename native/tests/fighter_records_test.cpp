/*
 * Fixes the JSON form of the fighter records in both directions. Writing is compared with literal
 * text, since key order, number format and indentation are part of the format. Reading is tried on
 * that same text, on copies with one spot changed, and on records given as arrays, where position
 * replaces the key. The sample wing is the common source, so changing one of its values also means
 * changing the literal and the replacement strings that quote it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fighter/records.hpp"

using namespace hullscope::fighter;
using hullscope::common::JsonWriter;
using hullscope::common::pretty_list_text;
using hullscope::common::read_record;
using hullscope::common::read_record_array;
using hullscope::common::read_record_text;
using hullscope::common::write_record;

namespace {

// The values reach edges of the writer: control characters, a negative int, very small floats and
// non-ASCII text. mod_dir and raw_ship stay unset, so their empty forms show up in the output.
Fighter sample_wing() {
  Fighter f;
  f.id = "alpha_wing";
  f.name = "Alpha";
  f.name_cn = "甲型";
  f.source = "vanilla";
  f.source_display = "原版";
  f.file_path = "/g/v.variant";
  f.csv_path = "/g/wing_data.csv";
  f.role = "FIGHTER";
  // The hex escape must stay last: it would absorb any hex digits that followed it.
  f.role_desc = "a\tb\x01";
  f.op_cost = 8;
  f.num = -1;
  // This value and the next lie on either side of the switch in number format: 1e-7 is written
  // with an exponent, 0.000001 without.
  f.refit_time = 0.0000001f;
  f.range = 0.000001f;
  f.tier = 0;
  f.formation = "V";
  f.variant_id = "alpha_v";
  f.hull_id = "alpha";
  f.sprite_path = "graphics/a.png";
  // Given out of order on purpose of the check below: the output is sorted by bytes, with "Tier"
  // before the lower-case keys and "role" before "role desc".
  f.raw_csv = {{"role", "x"}, {"id", "alpha_wing"}, {"Tier", "0"}, {"role desc", "y"}};
  return f;
}

// 57.3f has no exact binary form; the writer must give the short 57.3, not the digits of the value
// widened to double. Scores left unset are written as 0.0.
FighterWithScore sample_item() {
  FighterWithScore item{sample_wing(), {}};
  item.score.total = 57.3f;
  item.score.offense_score = 100;
  item.score.comment = "中等强度";
  return item;
}

std::string compact(const FighterWithScore& item) {
  std::string out;
  JsonWriter w(out, false);
  write_record(w, item);
  return out;
}

const char* kCompactItem =
    R"({"fighter":{"id":"alpha_wing","name":"Alpha","name_cn":"甲型","source":"vanilla",)"
    R"("source_display":"原版","file_path":"/g/v.variant","csv_path":"/g/wing_data.csv",)"
    R"("role":"FIGHTER","role_desc":"a\tb\u0001","op_cost":8.0,"num":-1,"refit_time":1e-7,)"
    R"("range":0.000001,"tier":0,"formation":"V","variant_id":"alpha_v","hull_id":"alpha",)"
    R"("sprite_path":"graphics/a.png","mod_dir":"","raw_ship":{},)"
    R"("raw_csv":{"Tier":"0","id":"alpha_wing","role":"x","role desc":"y"}},)"
    R"("score":{"offense_score":100.0,"survivability_score":0.0,"mobility_score":0.0,)"
    R"("projection_score":0.0,"uptime_score":0.0,"utility_score":0.0,"efficiency_score":0.0,)"
    R"("total":57.3,"comment":"中等强度"}})";

// A failed read is recorded but does not end the test; the caller goes on with a default Fighter.
// The message is taken only on failure, because a successful result holds no error.
Fighter read_wing(const std::string& text) {
  hullscope::common::JsonReader r(text);
  auto f = read_record<Fighter>(r);
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().message);
  return f ? *f : Fighter{};
}

std::string wing_text() {
  std::string out;
  JsonWriter w(out, false);
  write_record(w, sample_wing());
  return out;
}

// The sample wing's compact text with `from` replaced by `to`.
std::string wing_text_with(std::string_view from, std::string_view to) {
  std::string out = wing_text();
  // Only the first match is replaced, so `from` needs enough text to pick out one place.
  auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // If the text is not found, the failure is already recorded; calling replace with npos would
  // throw.
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

}  // namespace

TEST(FighterJson, CompactLayoutOfOneElement) { EXPECT_EQ(compact(sample_item()), kCompactItem); }

TEST(FighterJson, PrettyLayoutOfTheListFile) {
  // An empty list stays on one line even in the indented layout, and no newline follows the last
  // brace.
  EXPECT_EQ(pretty_list_text(FighterList{}), "{\n  \"fighters\": []\n}");
  std::string text = pretty_list_text(FighterList{{sample_item()}});
  EXPECT_TRUE(
      text.starts_with("{\n  \"fighters\": [\n    {\n      \"fighter\": {\n"
                       "        \"id\": \"alpha_wing\",\n"));
  // The same holds for maps: an empty one is written inline, while one with entries opens a deeper
  // level.
  EXPECT_NE(text.find("        \"raw_ship\": {},\n        \"raw_csv\": {\n"
                      "          \"Tier\": \"0\",\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("        \"comment\": \"中等强度\"\n      }\n    }\n  ]\n}"));
}

TEST(FighterJson, RoundTripsInBothLayouts) {
  FighterList p{{sample_item(), sample_item()}};
  // A filled raw_ship makes the second element differ from the first, so a map with content goes
  // through the round trip too.
  p.fighters[1].fighter.raw_ship = {{"hullName", "A"}};
  for (bool pretty : {true, false}) {
    std::string text;
    JsonWriter w(text, pretty);
    write_record(w, p);
    auto back = read_record_text<FighterList>(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->fighters.size(), 2u);
    // Writing the element again and comparing texts covers each written field without an equality
    // operator on the records.
    EXPECT_EQ(compact(back->fighters[0]), kCompactItem);
    EXPECT_EQ(back->fighters[1].fighter.raw_ship, p.fighters[1].fighter.raw_ship);
  }
  auto empty = read_record_text<FighterList>("{\"fighters\":[]}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->fighters.empty());
}

// The writer has only null for a non-finite float; reading it back as NaN keeps a list
// with one "inf" cell readable from the cache.
TEST(FighterJson, NonFiniteFloatsWriteNullAndReadBackAsNaN) {
  // Positive infinity, NaN and negative infinity all become null, so the reader cannot restore
  // which one it was; the three come back as NaN.
  FighterWithScore item = sample_item();
  item.fighter.op_cost = std::numeric_limits<float>::infinity();
  item.fighter.refit_time = std::numeric_limits<float>::quiet_NaN();
  item.fighter.range = -std::numeric_limits<float>::infinity();
  std::string text = pretty_list_text(FighterList{{item}});
  EXPECT_NE(text.find("\"op_cost\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"refit_time\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"range\": null,"), std::string::npos);
  auto back = read_record_text<FighterList>(text);
  ASSERT_TRUE(back) << back.error().message;
  const Fighter& f = back->fighters[0].fighter;
  EXPECT_TRUE(std::isnan(f.op_cost));
  EXPECT_TRUE(std::isnan(f.refit_time));
  EXPECT_TRUE(std::isnan(f.range));
  // A score record may leave out its fields: total alone is enough, and its null is read as NaN
  // rather than as the default 0.
  hullscope::common::JsonReader r(R"({"total":null})");
  auto s = read_record<FighterScoreBreakdown>(r);
  ASSERT_TRUE(s);
  EXPECT_TRUE(std::isnan(s->total));
}

TEST(FighterJson, ReaderAcceptsDefaultsAndOtherForms) {
  // Left out here are name_cn, source_display, the two file paths, mod_dir and both maps, which
  // fall back to empty. Unknown keys are skipped with their nested values, and floats accept
  // numbers written without a point.
  Fighter missing_defaults = read_wing(
      R"({"id":"a","name":"n","source":"s","role":"r","role_desc":"d","op_cost":1,"num":2,)"
      R"("refit_time":3,"range":4,"tier":5,"formation":"f","variant_id":"v","hull_id":"",)"
      R"("sprite_path":"p","extra":[1,{"x":null}]})");
  EXPECT_EQ(missing_defaults.name_cn, "");
  EXPECT_EQ(missing_defaults.hull_id, "");
  EXPECT_EQ(missing_defaults.num, 2);
  EXPECT_TRUE(missing_defaults.raw_csv.empty());

  // The array form follows the order in which fields are written. Eighteen values reach
  // sprite_path; the last three of the 21, mod_dir and the two maps, may be absent. Both ends of
  // the 32-bit range must be read exactly.
  Fighter eighteen = read_wing(
      R"(["a","n","cn","s","sd","fp","cp","r","d",1.5,2147483647,3,4,-2147483648,"f","v","h","p"])");
  EXPECT_EQ(eighteen.num, 2147483647);
  EXPECT_EQ(eighteen.tier, -2147483648);
  EXPECT_EQ(eighteen.mod_dir, "");
  EXPECT_EQ(eighteen.op_cost, 1.5f);

  // 1e39 is beyond the largest float, about 3.4e38, and is read as infinity instead of being
  // refused.
  EXPECT_EQ(read_wing(wing_text_with("\"op_cost\":8.0", "\"op_cost\":1e39")).op_cost,
            std::numeric_limits<float>::infinity());

  // An empty array is a valid score because each of its fields has a default; an empty array for a
  // whole element is refused further down.
  const std::string one_element = R"([{"fighter":)" + wing_text() + R"(,"score":[]}])";
  hullscope::common::JsonReader r(one_element);
  auto list = read_record_array<FighterWithScore>(r, read_record<FighterWithScore>);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ((*list)[0].score.total, 0.0f);
  EXPECT_EQ((*list)[0].score.comment, "");
}

// Each altered row changes one spot in a valid text, so the error has a single cause. 3.0 and 2e0
// are whole numbers but not written as ints, and 2147483648 is one past the limit. name_cn may be
// missing but not null. Seventeen values fail because the eighteenth, sprite_path, has no default.
TEST(FighterJson, ReaderRejects) {
  struct Case {
    const char* what;
    std::string text;
    const char* message_part;
  } cases[] = {
      {"num with a point", wing_text_with("\"num\":-1", "\"num\":3.0"), "expected i32"},
      {"tier with an exponent", wing_text_with("\"tier\":0", "\"tier\":2e0"), "expected i32"},
      {"num beyond i32", wing_text_with("\"num\":-1", "\"num\":2147483648"), "expected i32"},
      {"null name_cn", wing_text_with("\"name_cn\":\"甲型\"", "\"name_cn\":null"), "string"},
      {"null map", wing_text_with("\"raw_ship\":{}", "\"raw_ship\":null"), "null"},
      {"no hull_id", wing_text_with("\"hull_id\":\"alpha\",", ""), "missing field `hull_id`"},
      {"Num for num", wing_text_with("\"num\":", "\"Num\":"), "missing field `num`"},
      {"a field twice", wing_text_with("\"tier\":0", "\"tier\":0,\"tier\":1"), "duplicate field"},
      {"a number for a wing", "5", "expected struct Fighter"},
      {"seventeen values", R"(["a","n","cn","s","sd","fp","cp","r","d",1,2,3,4,5,"f","v","h"])",
       "invalid length 17, expected struct Fighter with 21 elements"},
      {"twenty-two values",
       R"(["a","n","cn","s","sd","fp","cp","r","d",1,2,3,4,5,"f","v","h","p","m",{},{},1])",
       "invalid length 22, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    hullscope::common::JsonReader r(c.text);
    auto f = read_record<Fighter>(r);
    ASSERT_FALSE(f) << c.what;
    EXPECT_NE(f.error().message.find(c.message_part), std::string::npos)
        << c.what << ": " << f.error().message;
  }
  // Object and array forms have separate errors: an object names the missing key, an array reports
  // its length. In the last row the value is complete before the stray text, so the reader has to
  // look on to the end of the input.
  struct ListCase {
    const char* what;
    std::string text;
    const char* message_part;
  } lists[] = {
      {"element without score", R"({"fighters":[{"fighter":)" + wing_text() + "}]}",
       "missing field `score`"},
      {"empty element array", R"({"fighters":[[]]})",
       "invalid length 0, expected struct FighterWithScore with 2 elements"},
      {"empty array list object", R"([])",
       "invalid length 0, expected struct FightersPayload with 1 element"},
      {"trailing text", R"({"fighters":[]} x)", "trailing"},
  };
  for (const auto& c : lists) {
    auto p = read_record_text<FighterList>(c.text);
    ASSERT_FALSE(p) << c.what;
    EXPECT_NE(p.error().message.find(c.message_part), std::string::npos)
        << c.what << ": " << p.error().message;
  }
}
