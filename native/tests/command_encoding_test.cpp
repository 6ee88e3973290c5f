/*
 * Pins the exact bytes of the replies that commands send to the page. JSON values go through
 * append_json_value(), by way of compact(), and are compared as text, so member order, escapes and
 * number forms all count. The last test covers the reply builders, where a success carries JSON
 * and a failure carries plain text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/encoding.hpp"

using namespace hullscope::commands;
using nlohmann::json;

namespace {
std::string compact(const json& v) {
  std::string out;
  append_json_value(out, v);
  return out;
}
}  // namespace

TEST(ResultEncoding, GenericValuesAreCompactWithMembersInByteOrder) {
  // A meta file as the cache writes it reaches the page reordered.
  json meta = json::parse(
      "{\n  \"game_dir\": \"D:\\\\G\",\n  \"env_hash\": \"ab\",\n  \"updated_at\": 1700000000\n}");
  EXPECT_EQ(compact(meta), R"({"env_hash":"ab","game_dir":"D:\\G","updated_at":1700000000})");
  // Upper case sorts before lower case and before the underscore: B (0x42) comes before a (0x61),
  // and aB before a_ (0x5F). The é starts with byte 0xC3 and so follows the ASCII names.
  EXPECT_EQ(compact(json::parse(R"({"b":1,"B":2,"a_":3,"aB":4,"é":5})")),
            R"({"B":2,"aB":4,"a_":3,"b":1,"é":5})");
  EXPECT_EQ(compact(json::parse("[1, 2]")), "[1,2]");
  EXPECT_EQ(compact(json::parse(R"({"a":[],"b":{},"c":[{"x":[null,true,false]}]})")),
            R"({"a":[],"b":{},"c":[{"x":[null,true,false]}]})");
  EXPECT_EQ(compact(json("line\nquote\" tab\t \x01 / 中文 \u2028")),
            "\"line\\nquote\\\" tab\\t \\u0001 / 中文 \u2028\"");
}

TEST(ResultEncoding, NumbersKeepTheirKind) {
  // A float keeps a point or an exponent, so 100.0 does not turn into 100. The float 0.1f widened
  // to double shows its extra digits, and an integer of 23 digits is beyond uint64_t, so the
  // parser already makes it a double.
  struct Case {
    json v;
    const char* text;
  } cases[] = {
      {json(5), "5"},
      {json(-5), "-5"},
      {json(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {json(100.0), "100.0"},
      {json(static_cast<double>(0.1f)), "0.10000000149011612"},
      {json(1e16), "1e16"},
      {json(0.00001), "0.00001"},
      {json(-0.0), "-0.0"},
      {json(std::nan("")), "null"},
      {json(std::numeric_limits<double>::infinity()), "null"},
      {json::parse("1.5e300"), "1.5e300"},
      {json::parse("12345678901234567890123"), "1.2345678901234568e22"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(c.v), c.text) << c.text;
}

TEST(ResultEncoding, DeepValuesDoNotExhaustTheStack) {
  // A writer that recursed would need 200000 nested stack frames here.
  std::string text(200000, '[');
  text.append(200000, ']');
  json deep = json::parse(text);
  EXPECT_EQ(compact(deep), text);
}

TEST(ResultEncoding, Replies) {
  EXPECT_EQ(null_reply().body, "null");
  EXPECT_TRUE(null_reply().ok);
  Reply t = text_reply("data:image/png;base64,AA==");
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.body, "\"data:image/png;base64,AA==\"");
  EXPECT_EQ(json::parse(text_reply("a\"b\nc").body).get<std::string>(), "a\"b\nc");
  Reply f = failure_reply("NEED_GAME_DIR");
  // The failure text stands bare, while text_reply() wraps its text in JSON quotes.
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.body, "NEED_GAME_DIR");
  // Only the outermost message of a chain is answered.
  hullscope::common::Error wrapped{"扫描游戏目录失败: G",
                                   std::make_shared<const hullscope::common::Error>(
                                       hullscope::common::Error{"Permission denied", nullptr})};
  EXPECT_EQ(failure_reply(wrapped).body, "扫描游戏目录失败: G");
}
