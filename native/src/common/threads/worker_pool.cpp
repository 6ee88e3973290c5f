#include "common/threads/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace hullscope::common {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> g_task_idle_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kTaskThreadIdle).count()};

// Added to every reading of the clock that times a task's wait for its thread (a test seam):
// only differences of those readings are used, so it never needs to go back.
std::atomic<Clock::rep> g_wait_clock_offset{0};
Clock::time_point wait_clock() { return Clock::now() + Clock::duration(g_wait_clock_offset); }

// The wait for a thread of the task this thread runs, until the task asks for it.
thread_local Clock::duration t_waited_for_thread{};

struct Queued {
  std::function<void()> run;
  Clock::time_point posted;
  unsigned long long order;
};

// Runs a task that was queued, its wait for a thread kept for it to ask.
void run_queued(Queued& q) {
  t_waited_for_thread = wait_clock() - q.posted;
  q.run();
  q.run = nullptr;  // what it holds goes before the next task
  t_waited_for_thread = {};
}

// The worker pool's threads are started at once and wait for work for good; task threads are
// started as tasks come and end once idle for the task idle time.
enum class Kind { workers, tasks };

struct Pool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Queued> queued[2];  // by TaskKind, each in the order posted
  const unsigned size;
  const unsigned cache_share;  // threads that may run cache tasks at once
  const Kind kind;
  unsigned threads = 0;        // started and not ended
  unsigned idle = 0;           // of those, waiting for a task
  unsigned running_cache = 0;  // of those, running a cache task
  unsigned long long posts = 0;

  Pool(unsigned size, unsigned cache_share, Kind kind)
      : size(size), cache_share(cache_share), kind(kind) {
    if (kind == Kind::tasks) return;
    std::lock_guard lock(mutex);
    for (unsigned i = 0; i < size; ++i) start_thread();
  }

  std::deque<Queued>& queue(TaskKind k) { return queued[static_cast<int>(k)]; }

  // With `mutex` held: the queued tasks a free thread may take now.
  size_t runnable() {
    return queue(TaskKind::other).size() +
           std::min<size_t>(queue(TaskKind::cache).size(), cache_share - running_cache);
  }

  // With `mutex` held and runnable() > 0: the kind of the first posted task a thread may take.
  TaskKind next_kind() {
    auto& cache = queue(TaskKind::cache);
    auto& other = queue(TaskKind::other);
    if (cache.empty() || running_cache == cache_share) return TaskKind::other;
    if (other.empty() || cache.front().order < other.front().order) return TaskKind::cache;
    return TaskKind::other;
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

  // With `mutex` held: whether a task a thread may take came before the idle time ran out. The
  // idle time is read again at every wake, so that the test seam reaches the threads idle
  // already.
  bool wait_for_task(std::unique_lock<std::mutex>& lock) {
    ++idle;
    const auto since = Clock::now();
    while (runnable() == 0) {
      if (kind == Kind::workers) {
        ready.wait(lock);
        continue;
      }
      const auto until = since + std::chrono::milliseconds(g_task_idle_ms.load());
      if (Clock::now() >= until) break;
      ready.wait_until(lock, until);
    }
    --idle;
    return runnable() > 0;
  }

  void work() {
    // Named for thread listings (top -H, a debugger), and for the tests that count them.
    pthread_setname_np(pthread_self(), kind == Kind::tasks ? "hullscope-task" : "hullscope-work");
    std::unique_lock lock(mutex);
    for (;;) {
      if (runnable() == 0 && !wait_for_task(lock)) {
        --threads;
        return;
      }
      const TaskKind k = next_kind();
      Queued task = std::move(queue(k).front());
      queue(k).pop_front();
      if (k == TaskKind::cache) ++running_cache;
      lock.unlock();
      run_queued(task);
      lock.lock();
      // A cache task queued past the share may run now: this thread takes it, or a task posted
      // before it, whose thread (woken, started or this one) then finds it.
      if (k == TaskKind::cache) --running_cache;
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

Pool& current(Pool*& slot, unsigned size, unsigned cache_share, Kind kind) {
  std::lock_guard lock(g_current_mutex);
  if (!slot) {
    static const bool registered =
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    (void)registered;
    slot = new Pool(size, cache_share, kind);
  }
  return *slot;
}

Pool& workers() {
  const unsigned size = std::max(2u, std::thread::hardware_concurrency());
  return current(g_workers, size, size, Kind::workers);
}
Pool& tasks() { return current(g_tasks, kTaskThreads, kCacheTaskThreads, Kind::tasks); }

}  // namespace

void post_to_workers(std::function<void()> task) {
  Pool& p = workers();
  {
    std::lock_guard lock(p.mutex);
    p.queue(TaskKind::other).push_back({std::move(task), wait_clock(), p.posts++});
  }
  p.ready.notify_one();
}

void post_task(std::function<void()> task, TaskKind kind) {
  Pool& p = tasks();
  std::unique_lock lock(p.mutex);
  auto& queue = p.queue(kind);
  queue.push_back({std::move(task), wait_clock(), p.posts++});
  // Past its share, a cache task is taken by a thread whose cache task ends.
  if (kind == TaskKind::cache && queue.size() > p.cache_share - p.running_cache) return;
  // Idle threads woken but not yet up still count as idle, and their tasks as queued: each
  // queued task has a thread coming for it while there are as many idle ones.
  if (p.idle >= p.runnable()) {
    lock.unlock();
    p.ready.notify_one();
    return;
  }
  if (p.threads < p.size && p.start_thread()) return;
  if (p.threads > 0) return;  // taken when a running task ends
  // Nothing would ever take it: the pool's workers run it, late but answered.
  auto queued = std::make_shared<Queued>(std::move(queue.back()));
  queue.pop_back();
  lock.unlock();
  post_to_workers([queued] { run_queued(*queued); });
}

std::chrono::steady_clock::duration take_time_waited_for_thread() {
  return std::exchange(t_waited_for_thread, {});
}

void add_to_task_waits_for_testing(std::chrono::steady_clock::duration more) {
  g_wait_clock_offset += more.count();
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
