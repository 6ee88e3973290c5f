#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hullscope::common {

// Runs body(i) for every i in [0, n), in chunks of `grain` indices spread over the machine's
// cores, and returns the log lines each chunk printed (chunk c covers [c*grain, c*grain +
// grain)), so the caller can print them in index order as a one-by-one run would have.
// Small inputs run on the calling thread alone.
std::vector<std::string> parallel_for_captured(size_t n, size_t grain,
                                               const std::function<void(size_t)>& body);

}  // namespace hullscope::common
