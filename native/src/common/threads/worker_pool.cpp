#include "common/threads/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace hullscope::common {
namespace {

struct Pool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  const unsigned size = std::max(2u, std::thread::hardware_concurrency());
  unsigned threads = 0;  // started and not ended
  unsigned waiting = 0;  // of those, inside a WorkerWait

  Pool() {
    std::lock_guard lock(mutex);
    for (unsigned i = 0; i < size; ++i) start_worker();
  }

  // With `mutex` held. A thread that cannot be started leaves the pool smaller.
  void start_worker() {
    try {
      std::thread([this] { work(); }).detach();
      ++threads;
    } catch (const std::system_error&) {
    }
  }

  bool surplus() const { return threads - waiting > size; }

  void work();
};

thread_local Pool* t_pool = nullptr;

void Pool::work() {
  t_pool = this;
  std::unique_lock lock(mutex);
  for (;;) {
    ready.wait(lock, [this] { return !queue.empty() || surplus(); });
    if (surplus()) {
      --threads;
      return;
    }
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the lock is taken again
    lock.lock();
  }
}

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

WorkerWait::WorkerWait() : pool_(nullptr) {
  // In a forked child the thread that forked may be a worker of the parent's pool, which
  // stays locked there.
  std::lock_guard current(g_current_mutex);
  Pool* p = t_pool;
  if (!p || p != g_current) return;
  std::lock_guard lock(p->mutex);
  ++p->waiting;
  if (p->threads - p->waiting < p->size) p->start_worker();
  pool_ = p;
}

WorkerWait::~WorkerWait() {
  std::lock_guard current(g_current_mutex);
  Pool* p = static_cast<Pool*>(pool_);
  if (!p || p != g_current) return;
  {
    std::lock_guard lock(p->mutex);
    --p->waiting;
  }
  p->ready.notify_one();  // an idle worker beyond the pool's size ends
}

}  // namespace hullscope::common
