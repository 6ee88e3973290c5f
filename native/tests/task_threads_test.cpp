#include "task_threads.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "common/files/cache_turns.hpp"
#include "common/threads/worker_pool.hpp"

using namespace hullscope;
using common::post_task;
using common::post_to_workers;
using common::TaskKind;
using testing_support::CommandEnv;
using testing_support::Holds;
using testing_support::PendingCall;
namespace fs = std::filesystem;

namespace {

size_t pool_size() { return std::max(2u, std::thread::hardware_concurrency()); }

bool answered_within(const PendingCall& call) {
  std::unique_lock lock(call.answers->mutex);
  return call.answers->cv.wait_for(lock, testing_support::kHoldGuard,
                                   [&] { return !call.answers->replies.empty(); });
}

std::string folder_args(const fs::path& dir) {
  return nlohmann::json{{"args", {{"gameDir", dir.string()}}}}.dump();
}

class CommandsBesideScans : public CommandEnv {
 protected:
  void SetUp() override {
    CommandEnv::SetUp();
    game_ = root_ / "game";
    fs::copy(HULLSCOPE_SAMPLE_GAME, game_, fs::copy_options::recursive);
    const fs::path sprite = game_ / "voidfarer-core" / "graphics" / "w.png";
    fs::create_directories(sprite.parent_path());
    std::ofstream(sprite, std::ios::binary) << "\x89PNG";
  }
  int64_t counter_turn(std::string* chosen_dir) const {
    auto counter = common::read_turn_counter(common::turn_files(cache_dir()));
    if (!counter) return -1;
    *chosen_dir = counter->chosen_dir;
    return counter->chosen;
  }
  fs::path game_;
};

}  // namespace

// A scan's helpers may keep every worker of the pool for as long as a slow disk makes them:
// the quick commands still begin and answer meanwhile, and a choice of the cached folder takes
// its turn (the counter records it as the newest choice) before the helpers let go.
TEST_F(CommandsBesideScans, CommandsBeginWhileEveryWorkerIsHeld) {
  ASSERT_TRUE(call("load_from_dir", folder_args(game_)).reply.ok);
  std::string before_dir;
  const int64_t before = counter_turn(&before_dir);
  ASSERT_GT(before, 0);

  Holds scan;
  for (size_t i = 0; i < pool_size(); ++i) post_to_workers(scan.held());
  ASSERT_TRUE(scan.wait_begun(pool_size())) << "the pool's workers did not all start";

  struct Quick {
    std::string name, args;
  } quick[] = {
      {"get_cached_meta", "{}"},
      {"load_data", "{}"},
      {"read_weapon_sprite",
       nlohmann::json{{"args", {{"gameDir", game_.string()}, {"spritePath", "graphics/w.png"}}}}
           .dump()},
      {"load_from_dir", folder_args(game_)},
  };
  for (const auto& q : quick) {
    auto pending = start(q.name, q.args);
    ASSERT_TRUE(answered_within(pending)) << q.name << " did not begin while the scan held";
    auto f = testing_support::finish(std::move(pending));
    EXPECT_TRUE(f.reply.ok) << q.name << ": " << f.reply.body;
  }
  std::string chosen_dir;
  EXPECT_GT(counter_turn(&chosen_dir), before);
  EXPECT_EQ(chosen_dir, game_.string());
}

// Past the bound, tasks wait and then run in the order posted, never more than the bound at
// once.
TEST(TaskThreads, PastTheBoundTasksRunInOrderOnceOneEnds) {
  struct Runs {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<unsigned> running{0}, peak{0};
  };
  auto runs = std::make_shared<Runs>();
  auto counted = [runs](std::function<void()> body) {
    return [runs, body = std::move(body)] {
      const unsigned now = ++runs->running;
      for (unsigned p = runs->peak; now > p && !runs->peak.compare_exchange_weak(p, now);) {
      }
      body();
      --runs->running;
    };
  };
  Holds first;
  post_task(counted(first.held()), TaskKind::other);
  Holds rest;
  for (unsigned i = 1; i < common::kTaskThreads; ++i)
    post_task(counted(rest.held()), TaskKind::other);
  ASSERT_TRUE(first.wait_begun(1));
  ASSERT_TRUE(rest.wait_begun(common::kTaskThreads - 1));

  auto done = std::make_shared<Holds>();
  for (int i = 0; i < 3; ++i)
    post_task(counted([runs, done, i] {
                {
                  std::lock_guard lock(runs->mutex);
                  runs->order.push_back(i);
                }
                done->held()();  // never holds: released below before any of them can start
              }),
              TaskKind::other);
  done->release();
  {
    std::lock_guard lock(runs->mutex);
    EXPECT_TRUE(runs->order.empty()) << "a task ran past the bound";
  }
  first.release();
  ASSERT_TRUE(done->wait_begun(3));
  {
    std::lock_guard lock(runs->mutex);
    EXPECT_EQ(runs->order, (std::vector<int>{0, 1, 2}));
  }
  EXPECT_LE(runs->peak.load(), common::kTaskThreads);
  rest.release();
}

// A task thread that has finished waits for the next task: tasks posted while as many threads
// wait idle run on those, and no thread is started for them.
TEST(TaskThreads, IdleThreadsTakeTheNextTasks) {
  testing_support::IdleTaskThreadsStay stay;
  constexpr unsigned kTasks = 8;
  struct Ran {
    std::mutex mutex;
    std::set<pid_t> on;
  };
  // The threads that ran one round of tasks, each held until all have begun.
  const auto round = [] {
    auto ran = std::make_shared<Ran>();
    Holds holds;
    for (unsigned i = 0; i < kTasks; ++i)
      post_task(
          [ran, hold = holds.held()] {
            {
              std::lock_guard lock(ran->mutex);
              ran->on.insert(::gettid());
            }
            hold();
          },
          TaskKind::cache);
    EXPECT_TRUE(holds.wait_begun(kTasks));
    std::lock_guard lock(ran->mutex);
    return ran->on;
  };
  const std::set<pid_t> first = round();
  EXPECT_EQ(first.size(), kTasks);
  const auto until = std::chrono::steady_clock::now() + testing_support::kHoldGuard;
  while (common::idle_task_threads_for_testing() < kTasks &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(common::idle_task_threads_for_testing(), kTasks) << "the threads did not wait idle";

  const std::set<pid_t> before = testing_support::task_thread_ids();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), first.begin(), first.end()))
      << "a thread ended after its task";
  const std::set<pid_t> second = round();
  EXPECT_EQ(second.size(), kTasks);
  EXPECT_TRUE(std::includes(before.begin(), before.end(), second.begin(), second.end()))
      << "a thread was started while others waited idle";
  const std::set<pid_t> after = testing_support::task_thread_ids();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
}

// Tasks that may wait for the cache take no more than their share of the threads: past it they
// wait, in the order posted, while the other tasks still start at once; and each knows, once,
// how long it waited for its thread. The share's tasks end one at a time, so that each end
// leaves room for exactly one queued task, which must be the first still queued.
TEST(TaskThreads, CacheTasksLeaveTheOtherTasksTheirThreads) {
  using namespace std::chrono_literals;
  Holds cache;
  for (unsigned i = 0; i < common::kCacheTaskThreads; ++i) post_task(cache.held(), TaskKind::cache);
  ASSERT_TRUE(cache.wait_begun(common::kCacheTaskThreads));

  struct Queued {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::chrono::steady_clock::duration> waited, asked_again;
  };
  auto queued = std::make_shared<Queued>();
  Holds staying;  // the queued tasks, once begun
  constexpr int kQueued = 3;
  for (int i = 0; i < kQueued; ++i)
    post_task(
        [queued, hold = staying.held(), i] {
          {
            std::lock_guard lock(queued->mutex);
            queued->order.push_back(i);
            queued->waited.push_back(common::take_time_waited_for_thread());
            queued->asked_again.push_back(common::take_time_waited_for_thread());
          }
          hold();
        },
        TaskKind::cache);
  Holds others;
  for (unsigned i = 0; i < common::kTaskThreads - common::kCacheTaskThreads; ++i)
    post_task(others.held(), TaskKind::other);
  EXPECT_TRUE(others.wait_begun(common::kTaskThreads - common::kCacheTaskThreads))
      << "tasks that need no cache waited behind the cache's share";
  {
    std::lock_guard lock(queued->mutex);
    EXPECT_TRUE(queued->order.empty()) << "a cache task ran past its share";
  }

  // As if they had waited an hour: the wait each one reads is at least that.
  common::add_to_task_waits_for_testing(1h);
  std::vector<int> expected;
  for (int i = 0; i < kQueued; ++i) {
    cache.release_one();
    ASSERT_TRUE(staying.wait_begun(i + 1)) << "no queued task took the thread let go";
    expected.push_back(i);
    std::lock_guard lock(queued->mutex);
    EXPECT_EQ(queued->order, expected) << "not the first queued, or more than the share";
  }
  std::lock_guard lock(queued->mutex);
  for (int i = 0; i < kQueued; ++i) {
    EXPECT_GE(queued->waited[i], 1h) << i;
    EXPECT_EQ(queued->asked_again[i].count(), 0) << i;
  }
  staying.release();
  cache.release();
  others.release();
}
