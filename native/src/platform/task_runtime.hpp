#pragma once
#include <functional>

namespace hullscope::platform {

// Runs `task` on a thread of its own, started at once: never behind the helpers of parallel
// work, which have the worker pool. At most common::kTaskThreads run at once; past that a
// task waits, in the order spawned, until one ends (a task waiting on another program counts
// for nothing meanwhile, see WorkerWait). Tasks are never joined.
void spawn_task(std::function<void()> task);

}  // namespace hullscope::platform
