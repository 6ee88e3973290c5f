#pragma once
#include <functional>

namespace hullscope::platform {

// Runs `task` on the process-wide pool of worker threads (one per hardware thread, at least
// two). Tasks are never joined; the pool lives until the process exits.
void spawn_task(std::function<void()> task);

}  // namespace hullscope::platform
