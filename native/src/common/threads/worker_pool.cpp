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

// The worker pool's threads wait for work; task threads end when none is queued, so a task
// posted with room to spare starts a thread at once.
enum class Idle { wait, end };

struct Pool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  const unsigned size;
  const Idle idle;
  unsigned threads = 0;  // started and not ended
  unsigned waiting = 0;  // of those, inside a WorkerWait

  Pool(unsigned size, Idle idle) : size(size), idle(idle) {
    if (idle == Idle::end) return;
    std::lock_guard lock(mutex);
    for (unsigned i = 0; i < size; ++i) start_thread();
  }

  // With `mutex` held. A thread that cannot be started leaves the pool smaller.
  bool start_thread() {
    try {
      std::thread([this] { work(); }).detach();
      ++threads;
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  bool room() const { return threads - waiting < size; }
  bool surplus() const { return threads - waiting > size; }

  void work();
};

thread_local Pool* t_pool = nullptr;

void Pool::work() {
  t_pool = this;
  std::unique_lock lock(mutex);
  for (;;) {
    if (idle == Idle::wait) ready.wait(lock, [this] { return !queue.empty() || surplus(); });
    if (surplus() || queue.empty()) {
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

// Pools are leaked on purpose: detached threads may still touch theirs while static
// destructors run, and a forked child must never touch its parent's.
std::mutex g_current_mutex;
Pool* g_workers = nullptr;
Pool* g_tasks = nullptr;

// A forked child inherits the pools' queues and condition variables but none of their
// threads: signalling there can block for ever, and a posted task would never run. The
// handlers fork with the pools at rest, and the child starts pools of its own at its first
// post.
void before_fork() {
  g_current_mutex.lock();
  if (g_workers) g_workers->mutex.lock();
  if (g_tasks) g_tasks->mutex.lock();
}
void after_fork_in_parent() {
  if (g_tasks) g_tasks->mutex.unlock();
  if (g_workers) g_workers->mutex.unlock();
  g_current_mutex.unlock();
}
void after_fork_in_child() {
  g_workers = nullptr;  // the parent's pools stay locked and unused here
  g_tasks = nullptr;
  g_current_mutex.unlock();
}

Pool& current(Pool*& slot, unsigned size, Idle idle) {
  std::lock_guard lock(g_current_mutex);
  if (!slot) {
    static const bool registered =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    (void)registered;
    slot = new Pool(size, idle);
  }
  return *slot;
}

Pool& workers() {
  return current(g_workers, std::max(2u, std::thread::hardware_concurrency()), Idle::wait);
}
Pool& tasks() { return current(g_tasks, kTaskThreads, Idle::end); }

}  // namespace

void post_to_workers(std::function<void()> task) {
  Pool& p = workers();
  {
    std::lock_guard lock(p.mutex);
    p.queue.push_back(std::move(task));
  }
  p.ready.notify_one();
}

void post_task(std::function<void()> task) {
  Pool& p = tasks();
  std::unique_lock lock(p.mutex);
  p.queue.push_back(std::move(task));
  if (p.room() && p.start_thread()) return;
  if (p.threads > 0) return;  // taken when a running task ends
  // Nothing would ever take it: the pool's workers run it, late but answered.
  task = std::move(p.queue.back());
  p.queue.pop_back();
  lock.unlock();
  post_to_workers(std::move(task));
}

WorkerWait::WorkerWait() : pool_(nullptr) {
  // In a forked child the thread that forked may belong to the parent's pools, which stay
  // locked there.
  std::lock_guard current(g_current_mutex);
  Pool* p = t_pool;
  if (!p || (p != g_workers && p != g_tasks)) return;
  std::lock_guard lock(p->mutex);
  ++p->waiting;
  // Task threads start as tasks come: only those already queued need one now.
  if (p->room() && (p->idle == Idle::wait || !p->queue.empty())) p->start_thread();
  pool_ = p;
}

WorkerWait::~WorkerWait() {
  std::lock_guard current(g_current_mutex);
  Pool* p = static_cast<Pool*>(pool_);
  if (!p || (p != g_workers && p != g_tasks)) return;
  {
    std::lock_guard lock(p->mutex);
    --p->waiting;
  }
  p->ready.notify_one();  // an idle worker beyond the pool's size ends
}

}  // namespace hullscope::common
