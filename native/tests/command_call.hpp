#pragma once
// Calls a command through dispatch_command the way a shell does, with a responder that
// counts its answers, and waits until the task has let go of the call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.hpp"
#include "common/files/cache_lock.hpp"

namespace hullscope::testing_support {

// For tests that crowd many calls onto the cache's lock at once: how long each then waits for
// it (and, for a call, for a task thread) grows with the machine's load, and the lock's bound is
// not what they test. While this lives the bound is only a guard against a hang.
class CacheLockWaitsLong {
 public:
  CacheLockWaitsLong() { common::set_cache_lock_wait_for_testing(std::chrono::minutes(2)); }
  ~CacheLockWaitsLong() { common::set_cache_lock_wait_for_testing(common::kCacheLockWait); }
  CacheLockWaitsLong(const CacheLockWaitsLong&) = delete;
  CacheLockWaitsLong& operator=(const CacheLockWaitsLong&) = delete;
};

struct Answers {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<commands::Reply> replies;
};

struct PendingCall {
  bool dispatched = false;
  std::shared_ptr<Answers> answers;
};

inline PendingCall start_command(std::string_view name, std::string args_json,
                                 const commands::CommandContext& ctx = {}, bool raw = false) {
  auto answers = std::make_shared<Answers>();
  commands::Responder respond = [answers](commands::Reply r) {
    std::lock_guard lock(answers->mutex);
    answers->replies.push_back(std::move(r));
    answers->cv.notify_all();
  };
  bool ok = commands::dispatch_command(ctx, name, commands::InvokeBody{std::move(args_json), raw},
                                       std::move(respond));
  return PendingCall{ok, std::move(answers)};
}

// Waits for the call's end: its answer, and the task dropping the responder (after which
// no further answer can come). Answers how many answers arrived and the first one.
struct Finished {
  bool dispatched = false;
  size_t answers = 0;
  commands::Reply reply;
};

inline Finished finish(PendingCall call) {
  Finished f{call.dispatched, 0, {}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (call.answers.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(call.answers.use_count(), 1) << "the task still holds the call";
  std::lock_guard lock(call.answers->mutex);
  f.answers = call.answers->replies.size();
  if (f.answers > 0) f.reply = call.answers->replies.front();
  return f;
}

inline Finished call_command(std::string_view name, std::string args_json = "{}",
                             const commands::CommandContext& ctx = {}, bool raw = false) {
  return finish(start_command(name, std::move(args_json), ctx, raw));
}

// A fresh data folder and work folder for one test; commands get them through their
// context, the configs folder inside the work folder.
class CommandEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("hullscope-cmd-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    data_home_ = root_ / "data";
    work_ = root_ / "work";
    std::filesystem::create_directories(data_home_);
    std::filesystem::create_directories(work_);
    ctx_.paths = common::AppPaths{data_home_ / "hullscope", work_ / "configs"};
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  Finished call(std::string_view name, std::string args_json = "{}", bool raw = false) const {
    return call_command(name, std::move(args_json), ctx_, raw);
  }
  PendingCall start(std::string_view name, std::string args_json = "{}") const {
    return start_command(name, std::move(args_json), ctx_);
  }

  std::filesystem::path cache_dir() const { return data_home_ / "hullscope" / "cache"; }

  std::filesystem::path root_, data_home_, work_;
  commands::CommandContext ctx_;
};

}  // namespace hullscope::testing_support
