#pragma once
// The cache's lock: a process-wide lock and, for as long as that is held, an advisory lock of
// the same mode on the data folder's "cache.lock", which other programs on the same data
// folder take too. Neither is waited for beyond a bound: a program stopped or stuck while it
// holds the lock fails the cache calls of the others with a text saying so, instead of
// freezing them, and so does an operation of this program that holds it too long. The lock
// file is never removed, so every program locks the same file; only something that cannot
// serve as one (a folder, a FIFO, a link, a file that cannot be opened) is replaced by a plain
// file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "common/error.hpp"
#include "common/files/fs.hpp"

namespace hullscope::common {

// The failure of a call that did not get the lock in time because another program holds it
// (or the operation of this program that holds it waits for another program's).
inline constexpr std::string_view kCacheBusyText = "缓存被另一个程序占用，请稍后重试";
// The failure of a call whose wait for the process-wide lock ran out while an operation of
// this program held it: naming another program would send the player looking for one.
inline constexpr std::string_view kCacheBusyHereText = "缓存正被本程序的另一操作占用，请稍后重试";

// Whether `e` is one of the two texts above: the cache is busy, and a call later may pass.
bool cache_busy(const Error& e);

// How long one cache operation waits for the lock at most. Far longer than a sound program
// holds it: its longest holds, parsing or writing and flushing an 18 MB ships list, take some
// 0.15 s, so a slow disk or a loaded machine still gets through; yet short enough that the
// page shows why nothing loads while the user still waits for it.
inline constexpr std::chrono::milliseconds kCacheLockWait{5000};

// Test seam: the bound of every later wait (kCacheLockWait again when given it).
void set_cache_lock_wait_for_testing(std::chrono::milliseconds wait);
// Test seam: called at each look that finds the lock file held by another program, before the
// wait goes on, so that a test can tell the other program that this one waits for it. Set
// before any lock is taken.
void set_cache_lock_busy_hook_for_testing(std::function<void()> hook);
// Test seam: whether an operation that holds the process-wide lock waits for the lock file now.
bool cache_lock_holder_waits_for_file_for_testing();
// Test seam: called by a take once it holds the process-wide lock, before it opens the lock
// file, so that a test can play an open that a slow disk keeps. Set before any lock is taken.
void set_cache_lock_open_hook_for_testing(std::function<void()> hook);

class CacheLock {
 public:
  enum class Mode { shared, alone };
  using Deadline = std::chrono::steady_clock::time_point;

  // The end of a wait that starts now: the bound from now, less what the call of this thread
  // waited for its task thread, the first time a call asks; so a call that waited in the queue
  // as long as the bound waits no more and fails at once when the lock is not free.
  static Deadline call_deadline();

  // The lock of `mode` for the cache folder `cache_dir` (an empty one: the process-wide lock
  // only); the process-wide lock and then the lock file are waited for until `deadline`, then
  // kCacheBusyHereText or kCacheBusyText. When the lock
  // file cannot be used (nor replaced), a shared lock goes on with the process-wide lock
  // alone, while a lock alone fails with the reason: nothing is written without the lock
  // between programs.
  static Result<CacheLock> take(const std::filesystem::path& cache_dir, Mode mode,
                                Deadline deadline);

  CacheLock(CacheLock&&) noexcept = default;
  CacheLock& operator=(CacheLock&&) = delete;
  ~CacheLock();

 private:
  CacheLock() = default;

  std::shared_lock<std::shared_timed_mutex> shared_;
  std::unique_lock<std::shared_timed_mutex> alone_;
  FileDescriptor file_;  // declared last: its lock goes before the process-wide one
};

}  // namespace hullscope::common
