#include "common/threads/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/log.hpp"
#include "common/threads/worker_pool.hpp"

namespace hullscope::common {
namespace {

// What the caller and its helpers share. A helper that starts after the caller has
// finished (the pool was busy) touches nothing but this, which it keeps alive.
struct Job {
  size_t n, grain, chunks;
  const std::function<void(size_t)>* body;
  std::vector<std::string>* logs;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
  bool closed = false;

  void work() {
    for (size_t c; (c = next++) < chunks;) {
      LogCapture capture((*logs)[c]);
      for (size_t i = c * grain, end = std::min(n, i + grain); i < end; ++i) (*body)(i);
    }
  }
};

void help(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard lock(job->mutex);
    if (job->closed) return;
    ++job->running;
  }
  job->work();
  std::lock_guard lock(job->mutex);
  if (--job->running == 0) job->idle.notify_all();
}

}  // namespace

std::vector<std::string> parallel_for_captured(size_t n, size_t grain,
                                               const std::function<void(size_t)>& body) {
  grain = std::max<size_t>(grain, 1);
  const size_t chunks = (n + grain - 1) / grain;
  std::vector<std::string> logs(chunks);
  auto job = std::make_shared<Job>();
  job->n = n;
  job->grain = grain;
  job->chunks = chunks;
  job->body = &body;
  job->logs = &logs;
  // The caller works too, so the work ends even when every worker is busy (or is the
  // caller itself).
  const size_t helpers =
      std::min<size_t>(chunks, std::max(1u, std::thread::hardware_concurrency())) - (chunks > 0);
  for (size_t t = 0; t < helpers; ++t) post_to_workers([job] { help(job); });
  job->work();
  std::unique_lock lock(job->mutex);
  job->closed = true;
  job->idle.wait(lock, [&] { return job->running == 0; });
  return logs;
}

}  // namespace hullscope::common
