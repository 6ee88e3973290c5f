#include "common/threads/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace hullscope::common {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> g_task_idle_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kTaskThreadIdle).count()};

// The worker pool's threads are started at once and wait for work for good; task threads are
// started as tasks come and end once idle for the task idle time.
enum class Kind { workers, tasks };

struct Pool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  const unsigned size;
  const Kind kind;
  unsigned threads = 0;  // started and not ended
  unsigned idle = 0;     // of those, waiting for a task

  Pool(unsigned size, Kind kind) : size(size), kind(kind) {
    if (kind == Kind::tasks) return;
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

  // With `mutex` held: whether a task came before the idle time ran out. The idle time is read
  // again at every wake, so that the test seam reaches the threads idle already.
  bool wait_for_task(std::unique_lock<std::mutex>& lock) {
    ++idle;
    const auto since = Clock::now();
    while (queue.empty()) {
      if (kind == Kind::workers) {
        ready.wait(lock);
        continue;
      }
      const auto until = since + std::chrono::milliseconds(g_task_idle_ms.load());
      if (Clock::now() >= until) break;
      ready.wait_until(lock, until);
    }
    --idle;
    return !queue.empty();
  }

  void work() {
    // Named for thread listings (top -H, a debugger), and for the tests that count them.
    pthread_setname_np(pthread_self(), kind == Kind::tasks ? "hullscope-task" : "hullscope-work");
    std::unique_lock lock(mutex);
    for (;;) {
      if (queue.empty() && !wait_for_task(lock)) {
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
};

// Pools are leaked on purpose: detached threads may still touch theirs while static
// destructors run, and a forked child must never touch its parent's.
std::mutex g_current_mutex;
Pool* g_workers = nullptr;
Pool* g_tasks = nullptr;

// A forked child inherits the pools' queues and condition variables but none of their
// threads: signalling there can block for ever, and a posted task would never run. The
// handlers fork with the pools at rest (idle threads sit in their waits, which leave the
// mutex free), and the child starts pools of its own at its first post.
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

Pool& current(Pool*& slot, unsigned size, Kind kind) {
  std::lock_guard lock(g_current_mutex);
  if (!slot) {
    static const bool registered =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    (void)registered;
    slot = new Pool(size, kind);
  }
  return *slot;
}

Pool& workers() {
  return current(g_workers, std::max(2u, std::thread::hardware_concurrency()), Kind::workers);
}
Pool& tasks() { return current(g_tasks, kTaskThreads, Kind::tasks); }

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
  // Idle threads woken but not yet up still count as idle, and their tasks as queued: each
  // queued task has a thread coming for it while there are as many idle ones.
  if (p.idle >= p.queue.size()) {
    lock.unlock();
    p.ready.notify_one();
    return;
  }
  if (p.threads < p.size && p.start_thread()) return;
  if (p.threads > 0) return;  // taken when a running task ends
  // Nothing would ever take it: the pool's workers run it, late but answered.
  task = std::move(p.queue.back());
  p.queue.pop_back();
  lock.unlock();
  post_to_workers(std::move(task));
}

void set_task_thread_idle_for_testing(std::chrono::milliseconds idle) {
  Pool& p = tasks();
  {
    std::lock_guard lock(p.mutex);
    g_task_idle_ms = idle.count();
  }
  p.ready.notify_all();
}

unsigned idle_task_threads_for_testing() {
  Pool& p = tasks();
  std::lock_guard lock(p.mutex);
  return p.idle;
}

}  // namespace hullscope::common
