#pragma once
// What the tests see of the task threads from outside: their ids, by the name the pool gives
// them, as /proc lists them; and a scope in which idle ones never end.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
