/*
 * Exercises the lenient JSON reader layer by layer. Two text passes remove comments and trailing
 * commas, a strict parser accepts what is left, and a flattener turns the document into a map from
 * path to text; the lenient parser adds bare words on top. A second, direct road goes from text to
 * the flat map, and its tests compare it with the document road over the same inputs, so a change
 * in one road must be matched in the other. File tests at the end of each group add the handling
 * of unreadable files.
 */
#include "common/json/json_parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

using namespace hullscope::common;
using hullscope::testing_support::ScratchDir;

namespace {

// One row of a text pass: the input, the exact output expected, and a name that is printed when
// they differ.
struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

// Writes all opening parts and then all closing ones: nested(2, "[", "]") is "[[]]". The innermost
// container is empty, so the depth equals the number of brackets opened.
std::string nested(int depth, const std::string& open, const std::string& close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

}  // namespace

TEST(StripComments, LineByLine) {
  const TextCase cases[] = {
      {"hash ends the line", "{\"a\": 1} # note", "{\"a\": 1}\n"},
      {"double slash ends the line", "\"a\": 1, // note", "\"a\": 1,\n"},
      {"hash and slashes inside strings stay", "\"#fff\", \"http://x\" # c",
       "\"#fff\", \"http://x\"\n"},
      {"escaped quote keeps the string open", "\"a\\\"#b\" # c", "\"a\\\"#b\"\n"},
      {"escaped backslash closes the string", "\"a\\\\\" # c", "\"a\\\\\"\n"},
      {"lone slash stays", "a / b", "a / b\n"},
      {"hash right after a slash", "a /# c", "a /\n"},
      {"slash at the end of the line", "a/", "a/\n"},
      {"trailing white space, leading kept", "  a \t\u3000", "  a\n"},
      {"BOM-like U+FEFF is no white space", "a\uFEFF", "a\uFEFF\n"},
      {"CRLF becomes LF", "a\r\n# c\r\nb\r\n", "a\n\nb\n"},
      {"lone CR is an ordinary character", "a\rb\n", "a\rb\n"},
      {"last line without LF", "a\nb", "a\nb\n"},
      {"line numbers are kept", "# one\n\n// two\nx", "\n\n\nx\n"},
      {"string state ends with the line", "\"open\n# c", "\"open\n\n"},
      {"block comments are kept", "/* c */ 1", "/* c */ 1\n"},
      {"empty text", "", ""},
      {"only a line feed", "\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_comments(c.in), c.out) << c.name;
}

// Removes at most one comma before a closing bracket, looking past white space that may include
// line breaks and U+3000, and leaves that white space in place. "[1,,]" becomes "[1,]", which the
// strict parser then rejects. Here string state carries across lines, unlike in the comment pass,
// so a comma in a string broken by a line feed is left alone.
TEST(StripTrailingCommas, OneCommaPerBracket) {
  const TextCase cases[] = {
      {"array", "[1, 2, ]", "[1, 2 ]"},
      {"object", "{\"a\":1,}", "{\"a\":1}"},
      {"lone comma", "[,]", "[]"},
      {"two commas keep the first", "[1,,]", "[1,]"},
      {"white space across lines and U+3000", "[1,\n\u3000]", "[1\n\u3000]"},
      {"nested", "{\"a\":[1,],}", "{\"a\":[1]}"},
      {"comma before other text stays", "[1, x]", "[1, x]"},
      {"inside a string", "[\"a,]\"]", "[\"a,]\"]"},
      {"escaped quote inside a string", "[\"\\\",]\",]", "[\"\\\",]\"]"},
      {"string state carries across lines", "\"a\n,]\"", "\"a\n,]\""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_trailing_commas(c.in), c.out) << c.name;
}

TEST(ParseJsonStrict, RejectsWhatStrictJsonForbids) {
  const struct {
    const char* name;
    // A std::string, since two cases contain NUL: their explicit lengths, 5 and 4, keep the bytes
    // that a plain literal would lose at the NUL.
    std::string text;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"block comment", "/* c */ {}"},
      {"hash comment", "{} # c"},
      {"trailing comma", "[1,]"},
      {"double comma", "[1,,]"},
      {"single quotes", "{'a': 1}"},
      {"unquoted name", "{a: 1}"},
      {"NaN", "NaN"},
      {"Infinity", "[Infinity]"},
      {"beyond the double range", "1e400"},
      {"lone high surrogate", "\"\\ud800\""},
      {"lone low surrogate", "\"\\udc00x\""},
      {"invalid UTF-8 in a string", "\"\xff\""},
      {"two values", "[1] [2]"},
      {"trailing text", "{} x"},
      {"text after a NUL byte", std::string("[1]\0x", 5)},
      {"raw NUL in a string", std::string("\"a\0\"", 4)},
      {"vertical tab as white space", "\v1"},
      {"empty", ""},
      {"only white space", " \n"},
      {"truncated", "{\"a\": [1, 2"},
      {"128 levels of arrays", nested(128, "[", "]")},
      {"128 levels mixed", "{\"a\":" + nested(127, "[", "]") + "}"},
  };
  // The depth limit counts arrays and objects together: 128 levels fail, whether all arrays or one
  // object around 127 arrays. The limit has to reject the text rather than let deep input exhaust
  // the stack.
  for (const auto& c : cases) EXPECT_FALSE(parse_json_strict(c.text).has_value()) << c.name;
}

TEST(ParseJsonStrict, AcceptsStrictJson) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"surrounding white space", " \t\r\n{\"a\": [true, false, null]}\r\n"},
      {"surrogate pair", "\"\\ud83d\\ude00\""},
      {"127 levels of arrays", nested(127, "[", "]")},
      {"127 levels mixed", "{\"a\":" + nested(126, "[", "]") + "}"},
      {"top-level scalar", "42"},
  };
  // The other side of the same limit: 127 levels pass, and one object around 126 arrays makes 127
  // as well.
  for (const auto& c : cases) EXPECT_TRUE(parse_json_strict(c.text).has_value()) << c.name;
}

// An integer literal keeps an integer type while it fits in 64 bits: 18446744073709551615 is the
// largest unsigned value and -9223372036854775808 the smallest signed one. One step beyond either
// turns into a double and may lose digits. A fraction or an exponent makes a double whatever the
// value. "-0" is a double too, as an integer has no negative zero.
TEST(ParseJsonStrict, NumberKinds) {
  using vt = JsonDocument::value_t;
  const struct {
    const char* text;
    vt kind;
  } cases[] = {
      {"0", vt::number_unsigned},
      {"5", vt::number_unsigned},
      {"18446744073709551615", vt::number_unsigned},
      {"-5", vt::number_integer},
      {"-9223372036854775808", vt::number_integer},
      {"-0", vt::number_float},
      {"5.0", vt::number_float},
      {"1e2", vt::number_float},
      {"18446744073709551616", vt::number_float},
      {"-9223372036854775809", vt::number_float},
  };
  for (const auto& c : cases) {
    auto doc = parse_json_strict(c.text);
    ASSERT_TRUE(doc.has_value()) << c.text;
    EXPECT_EQ(doc->type(), c.kind) << c.text;
  }
  // signbit is needed because -0.0 == 0.0 holds, so comparing values would not notice a lost sign.
  // The array checks that the rule also applies below the top level.
  auto zero = parse_json_strict("[-0]");
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(std::signbit((*zero)[0].get<double>()));
}

// The later value takes the place of the earlier one as a whole; objects are not merged. In the
// second case the member x disappears along with the object that held it.
TEST(ParseJsonStrict, RepeatedNameKeepsTheLaterValue) {
  const struct {
    const char* text;
    const char* expected;  // the document written back compact
  } cases[] = {
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"a\":{\"x\":1},\"a\":3}", "{\"a\":3}"},
      {"{\"a\":1,\"b\":0,\"a\":{\"y\":[2]}}", "{\"a\":{\"y\":[2]},\"b\":0}"},
  };
  for (const auto& c : cases) {
    auto doc = parse_json_strict(c.text);
    ASSERT_TRUE(doc.has_value()) << c.text;
    EXPECT_EQ(doc->dump(), c.expected) << c.text;
  }
}

// Members are joined with a dot and array items take brackets, except that items of a top-level
// array are written as a bare number, giving "1[0]". Nulls and empty containers leave no entry,
// and neither does a scalar at the top, which has no path. An empty name at the top adds nothing,
// so its children look like top-level members, while deeper down it leaves a final dot, as in
// "z.".
TEST(FlattenJson, PathsAndValues) {
  const struct {
    const char* name;
    const char* json;
    FlatJsonMap expected;
  } cases[] = {
      {"top-level array",
       "[{\"b\": 1}, [0, \"x\"], true]",
       {{"0.b", "1"}, {"1[0]", "0"}, {"1[1]", "x"}, {"2", "true"}}},
      {"array under a member",
       "{\"a\": [null, false, {\"b\": \"s\"}]}",
       {{"a[1]", "false"}, {"a[2].b", "s"}}},
      {"top-level scalar", "\"x\"", {}},
      {"nulls and empty containers", "{\"n\": null, \"o\": {}, \"l\": []}", {}},
      {"empty name at the top",
       "{\"\": {\"x\": 1}, \"y\": 2, \"z\": {\"\": 3}}",
       {{"x", "1"}, {"y", "2"}, {"z.", "3"}}},
      {"names are not escaped; the dotted name is walked later and wins",
       "{\"a.b\": \"flat\", \"a\": {\"b\": \"nested\"}, \"x[0]\": 1}",
       {{"a.b", "flat"}, {"x[0]", "1"}}},
      {"escapes decoded", "{\"s\": \"a\\nb\\u00e9\"}", {{"s", "a\nb\u00e9"}}},
  };
  for (const auto& c : cases) {
    auto doc = parse_json_strict(c.json);
    ASSERT_TRUE(doc.has_value()) << c.name;
    FlatJsonMap map;
    // Two names may lead to one path. Members are visited in name order and the last write stays:
    // "a" comes before "a.b", so the nested value is written first and "flat" replaces it.
    flatten_json(*doc, "", map);
    EXPECT_EQ(map, c.expected) << c.name;
  }
}

// Integers are written digit for digit. Doubles take the shortest text that reads back as the same
// value, so 2.50 becomes 2.5, and they keep ".0" when whole, which tells 5.0 from 5. Plain
// notation reaches from 0.00001 up to below 1e16; outside it an exponent is used, without a plus
// sign or padding zeros. The last two literals show the divide: the first fits an integer and
// stays exact, the second does not and is rounded.
TEST(FlattenJson, NumberTexts) {
  const struct {
    const char* literal;
    const char* text;
  } cases[] = {
      {"5", "5"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"5.0", "5.0"},
      {"1.0", "1.0"},
      {"2.50", "2.5"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"0.0", "0.0"},
      {"1e3", "1000.0"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"1.5e300", "1.5e300"},
      {"2.5e-9", "2.5e-9"},
      {"-1.25", "-1.25"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"12345678901234567", "12345678901234567"},
      {"123456789012345678901", "1.2345678901234568e20"},
  };
  for (const auto& c : cases) {
    auto doc = parse_json_strict(std::string("{\"v\": ") + c.literal + "}");
    ASSERT_TRUE(doc.has_value()) << c.literal;
    FlatJsonMap map;
    flatten_json(*doc, "", map);
    // Indexing adds an empty text if the path is absent, so a lost value fails the comparison
    // rather than throwing.
    EXPECT_EQ(map["v"], c.text) << c.literal;
  }
}

// A non-empty starting path is put before each name with a dot, so "size" under "hull" is
// "hull.size". The map is added to, not cleared: the old value there is overwritten and "other" is
// left alone. This lets several documents be laid over one another in one map.
TEST(FlattenJson, UnderAPathTheLaterValueReplacesAnEntry) {
  FlatJsonMap map{{"hull.size", "old"}, {"other", "kept"}};
  auto doc = parse_json_strict("{\"size\": \"FRIGATE\", \"list\": [1]}");
  ASSERT_TRUE(doc.has_value());
  flatten_json(*doc, "hull", map);
  EXPECT_EQ(map, (FlatJsonMap{{"hull.list[0]", "1"}, {"hull.size", "FRIGATE"}, {"other", "kept"}}));
}

// Lenient reading forgives comments, trailing commas and bare words, but not a byte-order mark,
// block comments, bad UTF-8 or cut-off text. A failure yields nothing at all, not a partial
// document.
TEST(ReadJsonLenient, Files) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string content;
    const char* expected;  // compact dump, or nullptr for nothing
  } cases[] = {
      {"comments and trailing commas, CRLF",
       "{\r\n  # a comment\r\n  \"name\": \"Mod #1\", // the name\r\n  \"url\": \"http://x\",\r\n"
       "  \"list\": [1, 2, # last\r\n  ],\r\n}",
       "{\"list\":[1,2],\"name\":\"Mod #1\",\"url\":\"http://x\"}"},
      {"no final line feed", "[1]", "[1]"},
      {"bare words",
       "{\r\n  hullId: wasp_b, # the hull\r\n  \"hullMods\": [no_weapon_flux, "
       "autorepair,insulatedengine],\r\n  \"textureType\":ROUGH,\r\n}",
       "{\"hullId\":\"wasp_b\",\"hullMods\":[\"no_weapon_flux\",\"autorepair\","
       "\"insulatedengine\"],\"textureType\":\"ROUGH\"}"},
      {"a bare word with a digit first", "{\"name\": \"x\", \"version\": 0.9.1a}", nullptr},
      {"byte-order mark", "\xEF\xBB\xBF{\"name\": \"x\"}", nullptr},
      {"block comment", "/* c */ {\"name\": \"x\"}", nullptr},
      {"not UTF-8", "{\"name\": \"\xC3\x28\"}", nullptr},
      {"truncated", "{\"name\": ", nullptr},
      {"binary", std::string("\x00\x01\xFE{", 4), nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Files are numbered because the case names hold blanks and commas and serve just as messages.
    auto path = dir.write("f" + std::to_string(i++) + ".json", c.content);
    auto doc = read_json_lenient(path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(doc.has_value()) << c.name;
    } else {
      ASSERT_TRUE(doc.has_value()) << c.name;
      // The dump lists members in name order, not file order: "list" comes before "name" although
      // it is last in the text.
      EXPECT_EQ(doc->dump(), c.expected) << c.name;
    }
  }
  EXPECT_FALSE(read_json_lenient(dir.path() / "missing.json").has_value());
  EXPECT_FALSE(read_json_lenient(dir.path()).has_value());  // a folder
}

// A bare word is read where a value or a member name is due. It may start with an ASCII letter, $
// or _, as the cases show, but not with a digit, sign, point, quote or non-ASCII letter. Later
// characters are nearly free: blanks, quotes and slashes stay in the word until a comma, bracket,
// comment or line end. true, false and null keep their meaning when they stand alone, so "nulls"
// and "true x" become strings. After a finished value no word is allowed.
TEST(ParseJsonLenient, BareWords) {
  using namespace std::literals;
  const struct {
    const char* name;
    std::string text;
    const char* expected;  // compact dump, or nullptr for nothing
  } cases[] = {
      {"array items", "[\"a\", no_weapon_flux, autorepair,insulatedengine]",
       "[\"a\",\"no_weapon_flux\",\"autorepair\",\"insulatedengine\"]"},
      {"member values and names", "{\"textureType\":ROUGH, hullId : $x_1, _n: 2}",
       "{\"_n\":2,\"hullId\":\"$x_1\",\"textureType\":\"ROUGH\"}"},
      {"literals keep their meaning", "[true, false ,null, nulls, True, true x]",
       "[true,false,null,\"nulls\",\"True\",\"true x\"]"},
      {"inner blanks kept, trailing White_Space trimmed", "[two  words \t\u3000, b\u00a0]",
       "[\"two  words\",\"b\"]"},
      {"a word ends at a line break", "{\"a\": b c \r\n, \"d\":\ne}",
       "{\"a\":\"b c\",\"d\":\"e\"}"},
      {"comments end a word, a lone slash does not", "[a # c\n, b// c\n, c/d, e/ #c\n, f/\n]",
       "[\"a\",\"b\",\"c/d\",\"e/\",\"f/\"]"},
      {"trailing commas", "{a: [b, c,], d: e , }", "{\"a\":[\"b\",\"c\"],\"d\":\"e\"}"},
      {"white space after a dropped comma trails the word", "[a,\u3000]", "[\"a\"]"},
      {"after a dropped comma on the next line it does not", "[a,\n\u3000]", nullptr},
      {"backslash and tab are plain characters", "[a\\b\tc]", "[\"a\\\\b\\tc\"]"},
      {"other characters are plain too", "[don't, a b=c;d, x\u00e9]",
       "[\"don't\",\"a b=c;d\",\"x\u00e9\"]"},
      {"a top-level word", "  word \n", "\"word\""},
      {"no value due after a value", "{\"a\" b: 1}", nullptr},
      {"no value due after a number", "[1 x]", nullptr},
      {"digit first", "{\"v\": 3rd}", nullptr},
      {"minus first", "[-x]", nullptr},
      {"plus first", "[+x]", nullptr},
      {"point first", "[.x]", nullptr},
      {"quote first", "['x']", nullptr},
      {"non-ASCII letter first", "[\u00e9t\u00e9]", nullptr},
      {"NUL in a word", std::string("[a\0b]"sv), nullptr},
      {"a word where a colon is due", "{a b c}", nullptr},
      {"valid JSON is read as before", "{\"a\": [1e5, -0, true, null], \"b\": \"x y\", \"c\": {}}",
       "{\"a\":[100000.0,-0.0,true,null],\"b\":\"x y\",\"c\":{}}"},
  };
  for (const auto& c : cases) {
    auto doc = parse_json_lenient(c.text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(doc.has_value()) << c.name;
    } else {
      ASSERT_TRUE(doc.has_value()) << c.name;
      EXPECT_EQ(doc->dump(), c.expected) << c.name;
    }
  }
  // The text passes on their own know nothing of bare words.
  EXPECT_EQ(strip_trailing_commas(strip_comments("[a, b,] # c")), "[a, b]\n");
}

namespace {

// The document road that the flat road must match: both text passes, the strict parse,
// the top-level string members and flatten_json.
std::optional<FlatJsonFile> document_road(const std::string& text,
                                          std::span<const std::string_view> names) {
  // Comments must go before commas: in "[1,\n# c\n  ]" the comment stands between comma and
  // bracket and would hide the comma from the second pass.
  auto doc = parse_json_strict(strip_trailing_commas(strip_comments(text)));
  if (!doc) return std::nullopt;
  FlatJsonFile out;
  // One slot per wanted name, in the order asked. A name that is absent or whose value is not a
  // string leaves its slot empty.
  out.members.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // Anything but an object gives end() at once, so arrays and scalars go through the loop
    // without setting a member.
    auto it = doc->is_object() ? doc->find(names[i]) : doc->end();
    if (it != doc->end() && it->is_string()) out.members[i] = it->get<std::string>();
  }
  flatten_json(*doc, "", out.flat);
  return out;
}

// Builds an object of n numbered members; members_of(2) is {"m0":0,"m1":1}. The names are
// distinct, so the calls with 128 and 129 differ in size alone and show that both roads still
// agree as an object grows.
std::string members_of(int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i)
    s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  return s + "}";
}

}  // namespace

TEST(ParseJsonLenientFlat, SameAsTheDocumentRoad) {
  using namespace std::literals;
  // The list itself is part of the test: "hullSize" is asked for twice and both slots must be
  // filled, and the empty string is asked for as a real member name.
  const std::string_view names[] = {"hullSize", "spriteName", "", "hullSize"};
  const std::vector<std::string> texts = {
      "{\"hullSize\": \"FRIGATE\", # size\n \"spriteName\": \"a.png\", \"n\": [1, 2.50, -0, ],\n}",
      "{\"hullSize\": 5, \"spriteName\": [\"x\"], \"\": \"dropped\"}",
      "[{\"hullSize\": \"X\"}, [1, [2]], {\"b\": true, \"c\": null}]",
      "{\"\": {\"hullSize\": \"inner\", \"x\": false}}",
      // a repeated name keeps the later value, whole
      "{\"a\": {\"x\": 1}, \"a\": {\"y\": 2}}",
      "{\"a\": 1, \"a\": {}}",
      "{\"hullSize\": \"first\", \"hullSize\": \"second\"}",
      "{\"hullSize\": \"first\", \"hullSize\": 3}",
      // one path from two places: the later in name order wins
      "{\"a.b\": 1, \"a\": {\"b\": 2}}",
      "{\"a\": [0, 1], \"a[1]\": \"name\"}",
      "{\"\": {\"a\": 1}, \"a\": 2}",
      members_of(128),
      members_of(129),
      "{\"big\": 18446744073709551616, \"neg\": -9223372036854775808, \"e\": 1e16, \"s\": 1e-6}",
      nested(127, "[", "]"),
      nested(128, "[", "]"),
      "5",
      "\"top\"",
      // commas before a bracket on a later line, and strings broken by a line end
      "[1,\n# c\n  ]",
      "{\"a\": [1,,]}",
      "[,]",
      "{\"a\": \"open\n\"]",
      "[\"a\\\\\", \"b\\\"#\", \"c//d\"] // end",
      "[\"x\" /# c\n]",
      "[1]\u3000\r\n",
      "[1,\u3000]",
      "\xEF\xBB\xBF[1]",
      std::string("[\"a\", 1]\n# \0 in a comment"sv),
      std::string("[\"a\0\"]"sv),
      "",
  };
  // Three results are held together for each text: the direct flat road, the step-by-step road and
  // the lenient document. They must first agree on whether the text is accepted, and the contents
  // are compared after that. To cover a new input form it is enough to add a text, as no expected
  // output is written by hand.
  for (const auto& text : texts) {
    auto flat = parse_json_lenient_flat(text, names);
    auto expected = document_road(text, names);
    ASSERT_EQ(flat.has_value(), expected.has_value()) << text;
    auto doc = parse_json_lenient(text);
    ASSERT_EQ(doc.has_value(), expected.has_value()) << text;
    // Rejection by all roads is agreement too, and leaves nothing to compare.
    if (!expected) continue;
    EXPECT_EQ(flat->flat, expected->flat) << text;
    EXPECT_EQ(flat->members, expected->members) << text;
    // These texts use no bare words, so the lenient parser has to give exactly what the strict one
    // gives after both passes.
    EXPECT_EQ(*doc, *parse_json_strict(strip_trailing_commas(strip_comments(text)))) << text;
  }
}

// The strict parser refuses bare words, so document_road cannot serve as the measure here. The
// lenient document is flattened instead and compared with the direct road, including the rejected
// text with 3rd.
TEST(ParseJsonLenientFlat, BareWordsAlikeOnBothRoads) {
  const std::string_view names[] = {"hullId", "textureType"};
  const std::vector<std::string> texts = {
      "{hullId: talon, \"hullMods\": [no_flux, autorepair,], textureType:ROUGH,}",
      "{\"a\": {b: c d, \"e\": [f, true, null]}, \"a.b\": g}",
      "{hullId: x, \"hullId\": y}",  // a repeated name: the document road
      "[$a, _b/c, d # c\n]",
      "{\"textureType\": 3rd}",
  };
  for (const auto& text : texts) {
    auto flat = parse_json_lenient_flat(text, names);
    auto doc = parse_json_lenient(text);
    ASSERT_EQ(flat.has_value(), doc.has_value()) << text;
    if (!doc) continue;
    FlatJsonMap map;
    flatten_json(*doc, "", map);
    EXPECT_EQ(flat->flat, map) << text;
    for (size_t i = 0; i < std::size(names); ++i) {
      auto it = doc->is_object() ? doc->find(names[i]) : doc->end();
      // A wanted member that is absent or not a string is an empty text on the flat road. The
      // third text repeats hullId, once bare and once quoted, and both spellings count as the same
      // name.
      EXPECT_EQ(flat->members[i], it != doc->end() && it->is_string() ? it->get<std::string>() : "")
          << text;
    }
  }
  // Comparing the roads would miss an error they share, so one text is also checked against fixed
  // values. The word ends before the comma or bracket, giving "ROUGH" and "autorepair" without
  // them.
  auto talon = parse_json_lenient_flat(texts[0], names);
  ASSERT_TRUE(talon.has_value());
  EXPECT_EQ(talon->members, (std::vector<std::string>{"talon", "ROUGH"}));
  EXPECT_EQ(talon->flat.at("hullMods[1]"), "autorepair");
}

// The file version must apply the same leniency as the text version: the sample has both a comment
// and a trailing comma.
TEST(ReadJsonLenientFlat, Files) {
  ScratchDir dir;
  const std::string_view names[] = {"name"};
  auto file =
      read_json_lenient_flat(dir.write("a.json", "{\"name\": \"x\", # c\n\"v\": [1,],\n}"), names);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->flat, (FlatJsonMap{{"name", "x"}, {"v[0]", "1"}}));
  EXPECT_EQ(file->members, std::vector<std::string>{"x"});
  // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so the whole file is refused
  // even though the fault lies inside one string. A missing file ends the same way, so a caller
  // cannot tell the two apart by has_value().
  EXPECT_FALSE(read_json_lenient_flat(dir.write("b.json", "{\"name\": \"\xC3\x28\"}"), names));
  EXPECT_FALSE(read_json_lenient_flat(dir.path() / "missing.json", names).has_value());
}
