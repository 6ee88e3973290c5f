#pragma once
// What the tests see of the task threads from outside: their ids, by the name the pool gives
// them, as /proc lists them; and a scope in which idle ones never end.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "common/threads/worker_pool.hpp"

namespace hullscope::testing_support {

inline std::set<pid_t> task_thread_ids() {
  std::set<pid_t> ids;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    // A thread that ends meanwhile has no name to read: it is no longer there.
    if (std::getline(comm, name) && name == "hullscope-task")
      ids.insert(static_cast<pid_t>(std::stol(it->path().filename().string())));
  }
  return ids;
}

// Only a guard: a task that never begins comes near it.
inline constexpr auto kHoldGuard = std::chrono::seconds(60);

// Tasks that stay until released, all at once or one at a time, and count how many have begun.
class Holds {
 public:
  std::function<void()> held() {
    return [s = state_] {
      std::unique_lock lock(s->mutex);
      ++s->begun;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return s->released || s->let_go > 0; });
      if (!s->released) --s->let_go;
    };
  }
  bool wait_begun(size_t n) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kHoldGuard, [&] { return state_->begun >= n; });
  }
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }
  // Lets one held task go, whichever wakes first; one that comes later goes at once.
  void release_one() {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->let_go;
    }
    state_->changed.notify_all();
  }
  ~Holds() { release(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    size_t begun = 0;
    size_t let_go = 0;  // let go by release_one and not yet gone
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Idle task threads stay while it lasts, so that a test's verdict never depends on whether a
// thread outlived a slow moment of the machine.
class IdleTaskThreadsStay {
 public:
  IdleTaskThreadsStay() { common::set_task_thread_idle_for_testing(std::chrono::hours(24)); }
  ~IdleTaskThreadsStay() { common::set_task_thread_idle_for_testing(common::kTaskThreadIdle); }
  IdleTaskThreadsStay(const IdleTaskThreadsStay&) = delete;
  IdleTaskThreadsStay& operator=(const IdleTaskThreadsStay&) = delete;
};

}  // namespace hullscope::testing_support
