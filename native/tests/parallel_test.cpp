#include "common/parallel.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/log.hpp"

using namespace hullscope::common;

TEST(ParallelForCaptured, EveryIndexRunsOnceAndLinesKeepIndexOrder) {
  for (size_t grain : {1, 7, 256, 5000}) {
    const size_t n = 1000;
    std::vector<int> runs(n, 0);
    auto logs = parallel_for_captured(n, grain, [&](size_t i) {
      ++runs[i];
      log_line(std::to_string(i));
    });
    std::string joined, expected;
    for (const auto& l : logs) joined += l;
    for (size_t i = 0; i < n; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(joined, expected) << grain;
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(n)) << grain;
  }
  EXPECT_TRUE(parallel_for_captured(0, 4, [](size_t) { FAIL(); }).empty());
}
