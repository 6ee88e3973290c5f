#include "common/worker_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hullscope::common {
namespace {

struct Pool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;

  Pool() {
    unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !queue.empty(); });
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }
};

// Leaked on purpose: detached workers may still touch it while static destructors run.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

}  // namespace

void post_to_workers(std::function<void()> task) {
  Pool& p = pool();
  {
    std::lock_guard lock(p.mutex);
    p.queue.push_back(std::move(task));
  }
  p.ready.notify_one();
}

}  // namespace hullscope::common
