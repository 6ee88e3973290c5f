#pragma once
// The process's threads, of two kinds, so that no code starts threads of its own. The worker
// pool (one worker per hardware thread, at least two) runs the helpers of parallel work.
// Tasks (each command call is one) run on task threads of their own, never on the pool: a
// task never waits behind parallel work, however long a scan keeps the workers. There are at
// most kTaskThreads task threads, whatever their tasks wait for (a lock of this program or of
// another one included); a task posted while every one is busy waits, in the order posted,
// until one is free. A task thread that finds nothing to do waits kTaskThreadIdle for the
// next task before it ends. Threads are detached and never joined; workers live until the
// process exits. A forked child gets threads of its own, started at its first post.
#include <chrono>
#include <functional>

namespace hullscope::common {

// Far more than the calls a page makes at once (three list loads, a sprite, the meta), so a
// burst of calls still starts at once; the bound keeps a flood of calls, or calls piling up
// behind a held cache lock, from starting a thread each, and so keeps memory bounded.
inline constexpr unsigned kTaskThreads = 64;

// Longer than the pauses between a player's calls (a sprite per row clicked, a tab's load),
// so those find a thread with its stack and heap arena warm instead of starting one; short
// enough that the threads of a burst do not stay for the rest of the session.
inline constexpr std::chrono::seconds kTaskThreadIdle{30};

void post_to_workers(std::function<void()> task);

// Runs `task` on a task thread: an idle one, a new one while there are fewer than
// kTaskThreads, else the first to be free. When no thread can be started and no task thread
// is left to take it, the worker pool runs it, late but answered.
void post_task(std::function<void()> task);

// Test seam: how long an idle task thread waits for a task from now on, the threads idle now
// included (kTaskThreadIdle again when given it).
void set_task_thread_idle_for_testing(std::chrono::milliseconds idle);
// Test seam: how many task threads wait for a task now.
unsigned idle_task_threads_for_testing();

}  // namespace hullscope::common
