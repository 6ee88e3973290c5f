#pragma once
#include <functional>

#include "common/threads/worker_pool.hpp"

namespace hullscope::platform {

// Runs `task` on one of the core's task threads (common::post_task): an idle one kept from an
// earlier task, else one started for it, never behind the helpers of parallel work, which have
// the worker pool. At most common::kTaskThreads exist, whatever their tasks wait for, and at
// most common::kCacheTaskThreads of them run tasks of `kind` cache; past that a task waits, in
// the order spawned, until one is free for it. Tasks are never joined.
void spawn_task(std::function<void()> task, common::TaskKind kind);

}  // namespace hullscope::platform
