#include "platform/task_runtime.hpp"

#include "common/threads/worker_pool.hpp"

namespace hullscope::platform {

void spawn_task(std::function<void()> task) { common::post_task(std::move(task)); }

}  // namespace hullscope::platform
