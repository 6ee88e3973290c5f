#pragma once
// The process's one pool of worker threads (one per hardware thread, at least two). Command
// tasks run on it, and so do the helpers of parallel work, so no code starts threads of its
// own. Tasks are never joined; the pool lives until the process exits. A forked child gets a
// pool of its own, started at its first post.
#include <functional>

namespace hullscope::common {

void post_to_workers(std::function<void()> task);

// Held by a task for as long as it waits on something another program decides (a lock that
// program holds): the pool starts a worker in its place meanwhile, so the other tasks never
// wait behind the wait. The extra worker ends once the pool has its size again. Off the pool's
// workers it does nothing.
class WorkerWait {
 public:
  WorkerWait();
  ~WorkerWait();
  WorkerWait(const WorkerWait&) = delete;
  WorkerWait& operator=(const WorkerWait&) = delete;

 private:
  void* pool_;  // the pool the calling worker belongs to; null off the pool
};

}  // namespace hullscope::common
