/*
 * Hands each task on to the core's task threads, unchanged.
 */
#include "platform/task_runtime.hpp"

namespace hullscope::platform {

void spawn_task(std::function<void()> task, common::TaskKind kind) {
  common::post_task(std::move(task), kind);
}

}  // namespace hullscope::platform
