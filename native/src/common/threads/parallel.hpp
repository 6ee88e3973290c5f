#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hullscope::common {

// Runs body(i) for every i in [0, n), in chunks of `grain` indices that the calling thread
// and up to one helper per further hardware thread, posted to the shared worker pool, take
// in turn; returns the log lines each chunk printed (chunk c covers [c*grain, c*grain +
// grain)), so the caller can print them in index order as a one-by-one run would have. The
// caller works through the chunks too, so the call ends even when no helper ever starts (a
// busy pool, or a call from a pool worker); an input of one chunk runs on the caller alone.
std::vector<std::string> parallel_for_captured(size_t n, size_t grain,
                                               const std::function<void(size_t)>& body);

}  // namespace hullscope::common
