#include "common/files/cache_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <expected>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/threads/worker_pool.hpp"

namespace hullscope::common {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::atomic<long long> g_wait_ms{kCacheLockWait.count()};

std::function<void()>& busy_hook() {
  static std::function<void()> hook;
  return hook;
}
std::function<void()>& open_hook() {
  static std::function<void()> hook;
  return hook;
}

// One lock for every data folder of the process: cheap, and tests with folders of their
// own never wait long. Timed, so that an operation of this program that holds it too long
// fails the others in time as another program's hold does.
std::shared_timed_mutex& process_lock() {
  static std::shared_timed_mutex lock;
  return lock;
}

// How many holders of the process-wide lock wait for the lock file now: a call that does not
// get the process-wide lock meanwhile waits, in truth, for the other program.
std::atomic<int> g_file_waits{0};
// How many of this program's takes hold their advisory lock on the lock file now. It changes
// only under its mutex, which a look at whether another program holds the file takes too: a
// lock of this program's would stop that look as another program's would.
std::mutex g_own_file_locks_mutex;
int g_own_file_locks = 0;

// Beside the cache folder, not in it: clearing removes the folder, and a lock file removed
// and made anew while a program waits on the old one would let two programs in at once.
constexpr std::string_view kLockFileName = "cache.lock";

// A wait for the lock file, counted in g_file_waits from its first pause to the end of the
// take: a lock had at once counts nothing.
class Waiting {
 public:
  Waiting() = default;
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() {
    if (counted_) --g_file_waits;
  }

  // Sleeps a little, at most until `deadline`; false when it has passed.
  bool pause(CacheLock::Deadline deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (!counted_) {
      ++g_file_waits;
      counted_ = true;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(step_, deadline - now));
    step_ = std::min<Clock::duration>(step_ * 2, std::chrono::milliseconds(10));
    return true;
  }

 private:
  bool counted_ = false;
  Clock::duration step_ = std::chrono::milliseconds(1);
};

int lock_op(CacheLock::Mode mode) { return mode == CacheLock::Mode::alone ? LOCK_EX : LOCK_SH; }

// One try for the advisory lock `op` on `fd`: true when had, false when another holds it.
Result<bool> try_flock(int fd, int op) {
  for (;;) {
    if (::flock(fd, op | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail(errno_text(errno));
  }
}

// One try for this program's lock on the lock file, counted while had.
Result<bool> try_lock_file(int fd, int op) {
  std::lock_guard lock(g_own_file_locks_mutex);
  auto had = try_flock(fd, op);
  if (had && *had) ++g_own_file_locks;
  return had;
}

// The advisory lock `op` on `fd`, tried by `try_once`, waited for until `deadline`: true when
// had, false when the time ran out.
Result<bool> flock_until(int fd, int op, CacheLock::Deadline deadline, Waiting& waiting,
                         Result<bool> (*try_once)(int fd, int op)) {
  for (;;) {
    auto had = try_once(fd, op);
    if (!had || *had) return had;
    if (const auto& hook = busy_hook()) hook();
    if (!waiting.pause(deadline)) return false;
  }
}

// Whether another program holds the lock file beside `cache_dir` now, so that a take of `mode`
// could not have it. Never made here, and let go at once when had: the look keeps nobody out.
bool held_elsewhere_now(const fs::path& cache_dir, CacheLock::Mode mode) {
  const fs::path path = cache_dir.parent_path() / kLockFileName;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  std::lock_guard lock(g_own_file_locks_mutex);
  if (g_own_file_locks > 0) return false;
  auto had = try_flock(fd.get(), lock_op(mode));
  if (had && *had) ::flock(fd.get(), LOCK_UN);
  return had && !*had;
}

std::string lock_file_text(const fs::path& path, std::string_view cause) {
  return "无法使用缓存锁文件 " + path_text(path) + ": " + std::string(cause);
}

// The lock file opened, when it is a plain file this program may open; else the OS text with
// its errno (0: not a plain file). Not blocking and not following a link: whatever stands
// there cannot hold the call.
struct Opened {
  FileDescriptor fd;
  int err = 0;
  std::string why;
};
Opened open_lock_file(const fs::path& path) {
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return {FileDescriptor(), errno, errno_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {FileDescriptor(), errno, errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return {FileDescriptor(), 0, "不是普通文件"};
  return {std::move(fd), 0, ""};
}

// Whether what stands at `path` is no plain lock file this program can use, so that it may
// be replaced: a folder, a FIFO, a link, a socket, a device, or a file it may not open. Any
// other failure (too many open files, a disk error) says nothing against the file itself.
bool replaceable(const fs::path& path, const Opened& opened) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  return opened.err == EACCES || opened.err == EPERM;
}

Result<void> remove_entry(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::directory)
    fs::remove_all(path, ec);
  else if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    ec = std::error_code(errno, std::generic_category());
  if (ec) return fail(ec.message());
  return {};
}

// Why the lock between programs was not had: not in time, or the lock file cannot serve.
struct Missed {
  bool busy = false;
  std::string text;
};
using FileLock = std::expected<FileDescriptor, Missed>;

std::unexpected<Missed> busy() {
  return std::unexpected(Missed{true, std::string(kCacheBusyText)});
}
std::unexpected<Missed> unusable(const fs::path& path, std::string_view cause) {
  return std::unexpected(Missed{false, lock_file_text(path, cause)});
}

// The data folder's lock file, opened; something else in its place is replaced by a plain
// file first. Programs replace it one at a time, under a lock on the data folder, and each
// looks again once it holds that lock: so none removes a plain file another one has just made
// and locked.
FileLock open_or_replace(const fs::path& data_dir, CacheLock::Deadline deadline, Waiting& waiting) {
  const fs::path path = data_dir / kLockFileName;
  Opened opened = open_lock_file(path);
  if (opened.fd.get() >= 0) return std::move(opened.fd);
  if (!replaceable(path, opened)) return unusable(path, opened.why);
  FileDescriptor folder(::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return unusable(path, errno_text(errno));
  auto had = flock_until(folder.get(), LOCK_EX, deadline, waiting, try_flock);
  if (!had) return unusable(path, had.error().message);
  if (!*had) return busy();
  opened = open_lock_file(path);
  if (opened.fd.get() >= 0) return std::move(opened.fd);
  if (!replaceable(path, opened)) return unusable(path, opened.why);
  if (auto removed = remove_entry(path); !removed) return unusable(path, removed.error().message);
  opened = open_lock_file(path);
  if (opened.fd.get() < 0) return unusable(path, opened.why);
  return std::move(opened.fd);
}

// The lock file beside `cache_dir`, holding the advisory lock of `mode`.
FileLock lock_between_programs(const fs::path& cache_dir, CacheLock::Mode mode,
                               CacheLock::Deadline deadline, Waiting& waiting) {
  if (const auto& hook = open_hook()) hook();
  auto fd = open_or_replace(cache_dir.parent_path(), deadline, waiting);
  if (!fd) return fd;
  auto had = flock_until(fd->get(), lock_op(mode), deadline, waiting, try_lock_file);
  if (!had) return unusable(cache_dir.parent_path() / kLockFileName, had.error().message);
  if (!*had) return busy();
  return fd;
}

// The process-wide lock of `lock`'s kind (`mode`), waited for until `deadline`. Missed, the
// text names another program while the holder waits for that program's lock file. A call whose
// time ran out in the queue only tries: the holder it meets may have had no time to look at the
// file either, so the call looks at it itself.
template <class Lock>
Result<void> take_process_lock(Lock& lock, const fs::path& cache_dir, CacheLock::Mode mode,
                               CacheLock::Deadline deadline) {
  const bool no_time_left = Clock::now() >= deadline;
  lock = Lock(process_lock(), deadline);
  if (lock) return {};
  const bool elsewhere = g_file_waits > 0 || (no_time_left && !cache_dir.empty() &&
                                              held_elsewhere_now(cache_dir, mode));
  return fail(std::string(elsewhere ? kCacheBusyText : kCacheBusyHereText));
}

}  // namespace

bool cache_busy(const Error& e) {
  return e.message == kCacheBusyText || e.message == kCacheBusyHereText;
}

void set_cache_lock_wait_for_testing(std::chrono::milliseconds wait) { g_wait_ms = wait.count(); }

void set_cache_lock_busy_hook_for_testing(std::function<void()> hook) {
  busy_hook() = std::move(hook);
}
bool cache_lock_holder_waits_for_file_for_testing() { return g_file_waits > 0; }
void set_cache_lock_open_hook_for_testing(std::function<void()> hook) {
  open_hook() = std::move(hook);
}

CacheLock::Deadline CacheLock::call_deadline() {
  return Clock::now() + std::chrono::milliseconds(g_wait_ms.load()) - take_time_waited_for_thread();
}

CacheLock::~CacheLock() {
  if (file_.get() < 0) return;
  std::lock_guard lock(g_own_file_locks_mutex);
  file_ = FileDescriptor();
  --g_own_file_locks;
}

Result<CacheLock> CacheLock::take(const fs::path& cache_dir, Mode mode, Deadline deadline) {
  CacheLock lock;
  // The process-wide lock first, then the lock file, both by the one deadline: a call waits
  // no longer than the bound, whichever of them keeps it.
  auto had = mode == Mode::alone ? take_process_lock(lock.alone_, cache_dir, mode, deadline)
                                 : take_process_lock(lock.shared_, cache_dir, mode, deadline);
  if (!had) return fail(std::move(had.error()));
  Waiting waiting;
  if (cache_dir.empty()) return lock;
  auto file = lock_between_programs(cache_dir, mode, deadline, waiting);
  if (file) {
    lock.file_ = std::move(*file);
    return lock;
  }
  if (file.error().busy || mode == Mode::alone) return fail(std::move(file.error().text));
  return lock;
}

}  // namespace hullscope::common
