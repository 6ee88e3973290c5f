#pragma once
#include <functional>

namespace hullscope::platform {

// Runs `task` on the process-wide pool of worker threads (one per hardware thread, at least
// two; a task waiting on another program has a worker started in its place, see WorkerWait).
// Tasks are never joined; the pool lives until the process exits.
void spawn_task(std::function<void()> task);

}  // namespace hullscope::platform
