#pragma once
// The process's threads, of two kinds, so that no code starts threads of its own. The worker
// pool (one worker per hardware thread, at least two) runs the helpers of parallel work.
// Tasks (each command call is one) run on threads of their own, started as they are posted:
// a task never waits behind parallel work, however long a scan keeps the workers. At most
// kTaskThreads tasks run at once; one posted past that waits, in the order posted, until a
// running task ends. Threads are detached and never joined; both kinds live until the
// process exits. A forked child gets threads of its own, started at its first post.
#include <functional>

namespace hullscope::common {

// Far more than the calls a page makes at once (three list loads, a sprite, the meta), so a
// burst of calls or calls waiting on another program's lock still start at once; the bound
// only keeps a flood of calls from starting a thread each.
inline constexpr unsigned kTaskThreads = 64;

void post_to_workers(std::function<void()> task);

// Runs `task` on a thread of its own, or, past kTaskThreads, once a running task ends. When
// no thread can be started and no task thread runs to take it, the worker pool runs it.
void post_task(std::function<void()> task);

// Held by a task or a pool worker for as long as it waits on something another program
// decides (a lock that program holds): the waiting thread does not count toward its kind's
// size meanwhile, so a pool worker is started in its place and a task posted past the bound
// still starts; the other work never waits behind the wait. Once the wait ends the extra
// thread ends too. Off those threads it does nothing.
class WorkerWait {
 public:
  WorkerWait();
  ~WorkerWait();
  WorkerWait(const WorkerWait&) = delete;
  WorkerWait& operator=(const WorkerWait&) = delete;

 private:
  void* pool_;  // the threads the caller belongs to; null off them
};

}  // namespace hullscope::common
