#include "common/worker_pool.hpp"

#include <pthread.h>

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

// Pools are leaked on purpose: detached workers may still touch theirs while static
// destructors run, and a forked child must never touch its parent's.
std::mutex g_current_mutex;
Pool* g_current = nullptr;

// A forked child inherits the pool's queue and condition variable but none of its threads:
// signalling there can block for ever, and a posted task would never run. The handlers fork
// with the pool at rest, and the child starts a pool of its own at its first post.
void before_fork() {
  g_current_mutex.lock();
  if (g_current) g_current->mutex.lock();
}
void after_fork_in_parent() {
  if (g_current) g_current->mutex.unlock();
  g_current_mutex.unlock();
}
void after_fork_in_child() {
  g_current = nullptr;  // the parent's pool stays locked and unused here
  g_current_mutex.unlock();
}

Pool& pool() {
  std::lock_guard lock(g_current_mutex);
  if (!g_current) {
    static const bool registered =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    (void)registered;
    g_current = new Pool();
  }
  return *g_current;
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
