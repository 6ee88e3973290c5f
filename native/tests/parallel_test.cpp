#include "common/threads/parallel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/threads/worker_pool.hpp"

using namespace hullscope::common;

TEST(ParallelForCaptured, EveryIndexRunsOnceAndLinesKeepIndexOrder) {
  for (size_t grain : {1, 7, 256, 5000}) {
    const size_t n = 1000;
    std::vector<int> runs(n, 0);
    auto logs = parallel_for_captured(n, grain, [&](size_t i) {
      ++runs[i];
      log_line(std::to_string(i));
    });
    std::string joined, expected;
    for (const auto& l : logs) joined += l;
    for (size_t i = 0; i < n; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(joined, expected) << grain;
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(n)) << grain;
  }
  EXPECT_TRUE(parallel_for_captured(0, 4, [](size_t) { FAIL(); }).empty());
}

// Parallel work may itself run on the pool (nested in a helper's work): when every worker is
// itself inside parallel work, each caller still finishes (it works along instead of waiting
// for helpers that cannot start).
TEST(ParallelForCaptured, FinishesWhenEveryWorkerIsBusyWithParallelWork) {
  const size_t tasks = 2 * std::max(2u, std::thread::hardware_concurrency());
  std::atomic<size_t> done{0};
  std::vector<size_t> sums(tasks, 0);
  for (size_t t = 0; t < tasks; ++t) {
    post_to_workers([&, t] {
      std::vector<size_t> values(500, 0);
      (void)parallel_for_captured(values.size(), 10, [&](size_t i) { values[i] = i; });
      for (size_t v : values) sums[t] += v;
      ++done;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done < tasks && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(done.load(), tasks);
  for (size_t s : sums) EXPECT_EQ(s, 500u * 499u / 2);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChildThreadsRun = false;
#else
constexpr bool kChildThreadsRun = true;
#endif

// A child forked after the pool has started (as the kill tests and the memory benchmark do)
// gets workers of its own: its posted tasks run and its parallel work finishes.
TEST(WorkerPool, AForkedChildRunsTasksAndParallelWork) {
  (void)parallel_for_captured(64, 1, [](size_t) {});  // the parent's workers are up
  for (int round = 0; round < 20; ++round) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> ran{0};
      // Under AddressSanitizer a thread started in a forked child can wait for ever on a lock
      // of the sanitizer's own; the parallel work still finishes, since its caller works along.
      const int posts = kChildThreadsRun ? 50 : 0;
      for (int i = 0; i < posts; ++i) post_to_workers([&] { ++ran; });
      std::vector<int> values(500, 0);
      (void)parallel_for_captured(values.size(), 1, [&](size_t i) { values[i] = 1; });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (ran < posts && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::_exit(ran == posts && std::count(values.begin(), values.end(), 1) == 500 ? 0 : 1);
    }
    // Never waits for ever: a child stuck past the deadline is killed and the round fails.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "round " << round << ": the child hung";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
  }
}

namespace {

size_t thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoul(line.substr(8));
  return 0;
}

// Polls `done` until it holds or `seconds` have passed; answers whether it held.
template <class F>
bool eventually(F done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// Tasks that wait on another program (inside a WorkerWait) leave their workers to the other
// tasks: with twice as many such waits as workers, a task posted after them still runs. Once
// the waits end, the workers started in their place end too.
TEST(WorkerPool, WaitsOnOtherProgramsLeaveWorkersToTheOtherTasks) {
  (void)parallel_for_captured(64, 1, [](size_t) {});  // the pool is up
  const size_t threads_before = thread_count();
  const size_t waits = 2 * std::max(2u, std::thread::hardware_concurrency());
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<size_t> waiting{0}, done{0};
    std::atomic<bool> other_ran{false};
  };
  auto shared = std::make_shared<Shared>();
  for (size_t i = 0; i < waits; ++i)
    post_to_workers([shared] {
      WorkerWait wait;
      ++shared->waiting;
      {
        std::unique_lock lock(shared->mutex);
        shared->cv.wait(lock, [&] { return shared->released; });
      }
      ++shared->done;
    });
  post_to_workers([shared] { shared->other_ran = true; });

  EXPECT_TRUE(eventually([&] { return shared->other_ran.load(); }, 20));
  EXPECT_TRUE(eventually([&] { return shared->waiting == waits; }, 20)) << shared->waiting;
  EXPECT_EQ(shared->done, 0u);
  {
    std::lock_guard lock(shared->mutex);
    shared->released = true;
  }
  shared->cv.notify_all();
  ASSERT_TRUE(eventually([&] { return shared->done == waits; }, 20));
  EXPECT_TRUE(eventually([&] { return thread_count() <= threads_before; }, 20))
      << thread_count() << " threads, " << threads_before << " before";
}
