/*
 * Runs a body over n indices in chunks that threads claim from a shared counter, and returns each
 * chunk's log text in index order, whatever order they ran in.
 */
#include "common/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/log.hpp"

namespace hullscope::common {

std::vector<std::string> parallel_for_captured(size_t n, size_t grain,
                                               const std::function<void(size_t)>& body) {
  grain = std::max<size_t>(grain, 1);
  // Rounds up: n = 10 with grain 4 gives 3 chunks, the last holding only 8 and 9.
  const size_t chunks = (n + grain - 1) / grain;
  std::vector<std::string> logs(chunks);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t c; (c = next++) < chunks;) {
      LogCapture capture(logs[c]);
      for (size_t i = c * grain, end = std::min(n, i + grain); i < end; ++i) body(i);
    }
  };
  const size_t threads = std::min<size_t>(chunks, std::max(1u, std::thread::hardware_concurrency()));
  {
    // The jthreads join as this scope closes, so every log is complete before the return.
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  return logs;
}

}  // namespace hullscope::common
