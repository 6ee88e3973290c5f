#include "common/threads/parallel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/threads/worker_pool.hpp"
#include "task_threads.hpp"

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

// A child forked after the pool has started and while task threads wait idle (as the kill
// tests and the memory benchmark fork) gets threads of its own: its posted tasks run, on the
// pool and on task threads, and its parallel work finishes.
TEST(WorkerPool, AForkedChildRunsTasksAndParallelWork) {
  (void)parallel_for_captured(64, 1, [](size_t) {});  // the parent's workers are up
  hullscope::testing_support::IdleTaskThreadsStay stay;
  std::atomic<bool> ran_in_parent{false};
  post_task([&] { ran_in_parent = true; }, TaskKind::other);
  const auto idle_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(ran_in_parent && idle_task_threads_for_testing() > 0) &&
         std::chrono::steady_clock::now() < idle_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(idle_task_threads_for_testing(), 0u) << "no task thread waits idle";
  for (int round = 0; round < 20; ++round) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> ran{0};
      // Under AddressSanitizer a thread started in a forked child can wait for ever on a lock
      // of the sanitizer's own; the parallel work still finishes, since its caller works along.
      const int posts = kChildThreadsRun ? 50 : 0;
      for (int i = 0; i < posts; ++i) {
        post_to_workers([&] { ++ran; });
        post_task([&] { ++ran; }, TaskKind::other);
      }
      std::vector<int> values(500, 0);
      (void)parallel_for_captured(values.size(), 1, [&](size_t i) { values[i] = 1; });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (ran < 2 * posts && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::_exit(ran == 2 * posts && std::count(values.begin(), values.end(), 1) == 500 ? 0 : 1);
    }
    // Never waits for ever: a child still there a minute past its own deadline is killed and the
    // round fails.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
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
