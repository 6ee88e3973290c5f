#include "common/text/numfmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hullscope::common;

TEST(NumberFormat, RecordFloatLayouts) {
  struct Case {
    float v;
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
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {0.000001f, "0.000001"},
      {3e14f, "3e14"},
      {0.5f, "0.5"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out = "[";  // appends after what is there
    append_f32_record(out, c.v);
    EXPECT_EQ(out, std::string("[") + c.text) << c.text;
  }
}

TEST(NumberFormat, GenericDoubleLayouts) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {2.5, "2.5"},
      {1e3, "1000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e300, "1.5e300"},
      {2.5e-9, "2.5e-9"},
      {-0.0, "-0.0"},
      {1.8446744073709552e19, "1.8446744073709552e19"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f64_generic(c.v), c.text) << c.text;
}

TEST(NumberFormat, LogAndFixed) {
  EXPECT_EQ(format_f32_log(1500.0f), "1500");
  EXPECT_EQ(format_f32_log(0.1f), "0.1");
  EXPECT_EQ(format_f32_log(1e-7f), "0.0000001");
  // Above 2^24 the shortest digits are padded with zeros, not the exact binary value.
  EXPECT_EQ(format_f32_log(123456789.0f), "123456790");
  EXPECT_EQ(format_f32_log(1e20f), "100000000000000000000");
  EXPECT_EQ(format_f32_log(-3.5e10f), "-35000000000");
  EXPECT_EQ(format_f32_log(0.0f), "0");
  EXPECT_EQ(format_fixed(1.005, 2), "1.00");  // the binary value lies below 1.005
  EXPECT_EQ(format_fixed(12.3456, 2), "12.35");
}
