#pragma once
// The process's threads, of two kinds, so that no code starts threads of its own. The worker
// pool (one worker per hardware thread, at least two) runs the helpers of parallel work.
// Tasks (each command call is one) run on task threads of their own, never on the pool: a
// task never waits behind parallel work, however long a scan keeps the workers. There are at
// most kTaskThreads task threads, whatever their tasks wait for (a lock of this program or of
// another one included); a task posted while every one it may use is busy waits, in the order
// posted, until one is free. A task thread that finds nothing to do waits kTaskThreadIdle for
// the next task before it ends. Threads are detached and never joined; workers live until the
// process exits. A forked child gets threads of its own, started at its first post.
#include <chrono>
#include <functional>

namespace hullscope::common {

// Far more than the calls a page makes at once (three list loads, a sprite, the meta), so a
// burst of calls still starts at once; the bound keeps a flood of calls, or calls piling up
// behind a held cache lock, from starting a thread each, and so keeps memory bounded.
inline constexpr unsigned kTaskThreads = 64;

// Whether a task may wait for the cache's lock, which another program can hold for as long as
// it likes. Those run on at most kCacheTaskThreads threads at once: the others are kept for the
// tasks that never wait for it (sprites, export, reveal), which so answer at once however many
// cache calls wait. 16 kept is more than the page makes of those at once (a sprite per row
// clicked, a reveal, an export), and leaves the cache calls far more threads than they use
// while the lock is free.
enum class TaskKind { cache, other };
inline constexpr unsigned kCacheTaskThreads = kTaskThreads - 16;

// Longer than the pauses between a player's calls (a sprite per row clicked, a tab's load),
// so those find a thread with its stack and heap arena warm instead of starting one; short
// enough that the threads of a burst do not stay for the rest of the session.
inline constexpr std::chrono::seconds kTaskThreadIdle{30};

void post_to_workers(std::function<void()> task);

// Runs `task` on a task thread: an idle one, a new one while there are fewer than
// kTaskThreads (and, for a cache task, fewer than kCacheTaskThreads run cache tasks), else the
// first to be free for it. When no thread can be started and no task thread is left to take
// it, the worker pool runs it, late but answered.
void post_task(std::function<void()> task, TaskKind kind);

// How long the task running on this thread waited for a thread, the first time it is asked;
// zero after that, and outside tasks. A call's own wait (for the cache's lock) counts it in its
// bound, so that the bound runs from the call, not from when the call got a thread.
std::chrono::steady_clock::duration take_time_waited_for_thread();

// Test seam: the tasks waiting for a thread now seem to have waited `more` longer, so that a
// test can have calls run out of time in the queue without waiting for it.
void add_to_task_waits_for_testing(std::chrono::steady_clock::duration more);
// Test seam: how long an idle task thread waits for a task from now on, the threads idle now
// included (kTaskThreadIdle again when given it).
void set_task_thread_idle_for_testing(std::chrono::milliseconds idle);
// Test seam: how many task threads wait for a task now.
unsigned idle_task_threads_for_testing();

}  // namespace hullscope::common
