#pragma once
#include <functional>

namespace hullscope::platform {

// Runs `task` on one of the core's task threads (common::post_task): an idle one kept from an
// earlier task, else one started for it, never behind the helpers of parallel work, which have
// the worker pool. At most common::kTaskThreads exist, whatever their tasks wait for; past that
// a task waits, in the order spawned, until one is free. Tasks are never joined.
void spawn_task(std::function<void()> task);

}  // namespace hullscope::platform
