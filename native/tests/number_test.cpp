#include "common/text/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using hullscope::common::parse_f32_number;

TEST(ParseF32Number, AcceptsTheDecimalGrammarAndTheWords) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"0", 0.0f},     {"12", 12.0f},       {"-3.5", -3.5f},       {"+7", 7.0f},     {"5.", 5.0f},
      {".5", 0.5f},    {"1e3", 1000.0f},    {"2.5E-1", 0.25f},     {"1e+2", 100.0f}, {"0.1", 0.1f},
      {"inf", inf},    {"-Infinity", -inf}, {"INF", inf},          {"+inf", inf},    {"1e39", inf},
      {"-1e39", -inf}, {"1e-50", 0.0f},     {"3.4028236e38", inf}, {"007", 7.0f},
  };
  for (const auto& c : cases) {
    auto v = parse_f32_number(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(*parse_f32_number("-1e-50")));
  EXPECT_TRUE(std::isnan(*parse_f32_number("nan")));
  EXPECT_TRUE(std::isnan(*parse_f32_number("NaN")));
  EXPECT_TRUE(std::isnan(*parse_f32_number("-nan")));
}

TEST(ParseF32Number, RejectsEverythingElse) {
  for (const char* text :
       {"",       " 1",   "1 ",      "+",   "-",     ".",           "e5",    "1e",
        "1e+",    "+-1",  "-+1",     "++1", "0x10",  "1,000",       "1.2.3", "10mm",
        "nan(1)", "nanx", "infinit", "in",  "1_000", "\xEF\xBC\x91" /* full-width 1 */}) {
    EXPECT_FALSE(parse_f32_number(text).has_value()) << '"' << text << '"';
  }
}
