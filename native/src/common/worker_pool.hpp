#pragma once
// The process's one pool of worker threads (one per hardware thread, at least two). Command
// tasks run on it, and so do the helpers of parallel work, so no code starts threads of its
// own. Tasks are never joined; the pool lives until the process exits. A forked child gets a
// pool of its own, started at its first post.
#include <functional>

namespace hullscope::common {

void post_to_workers(std::function<void()> task);

}  // namespace hullscope::common
