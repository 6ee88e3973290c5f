// A slow disk for the benchmarks, loaded with LD_PRELOAD: every open and every folder listing
// of a path under HULLSCOPE_SLOW_PREFIX waits HULLSCOPE_SLOW_MS milliseconds (a fraction too)
// before it is made, one at a time and in the order asked, as the requests of one slow disk are
// served. Other paths and calls on open descriptors (reads, listings' entries) pass untouched.
//   LD_PRELOAD=libslow_disk.so HULLSCOPE_SLOW_PREFIX=/tmp/game HULLSCOPE_SLOW_MS=2 program
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Disk {
  std::string prefix;
  std::chrono::microseconds delay{0};
  std::mutex mutex;
  std::condition_variable served;
  unsigned long next = 0, serving = 0;

  Disk() {
    const char* prefix_env = std::getenv("HULLSCOPE_SLOW_PREFIX");
    const char* ms_env = std::getenv("HULLSCOPE_SLOW_MS");
    if (prefix_env && *prefix_env) prefix = prefix_env;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    if (ms_env) delay = std::chrono::microseconds(std::lround(std::strtod(ms_env, nullptr) * 1000));
  }

  // The absolute form of `path` as opened relative to `dirfd`; not normalised: the benchmark
  // names its folder as the program does.
  static std::string absolute(int dirfd, const char* path) {
    if (!path) return {};
    if (path[0] == '/') return path;
    char base[4096];
    if (dirfd == AT_FDCWD) {
      if (!::getcwd(base, sizeof base)) return path;
    } else {
      const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
      const ssize_t n = ::readlink(link.c_str(), base, sizeof base - 1);
      if (n <= 0) return path;
      base[n] = '\0';
    }
    return std::string(base) + "/" + path;
  }

  void wait(int dirfd, const char* path) {
    if (prefix.empty() || delay.count() <= 0) return;
    const std::string full = absolute(dirfd, path);
    if (full.compare(0, prefix.size(), prefix) != 0 && full + "/" != prefix) return;
    std::unique_lock lock(mutex);
    const unsigned long mine = next++;
    served.wait(lock, [&] { return serving == mine; });
    lock.unlock();
    std::this_thread::sleep_for(delay);
    lock.lock();
    ++serving;
    served.notify_all();
  }
};

Disk& disk() {
  static Disk* d = new Disk();  // never destroyed: opens may come while statics go
  return *d;
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  disk().wait(AT_FDCWD, path);
  static auto next = real<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  disk().wait(AT_FDCWD, path);
  static auto next = real<int (*)(const char*, int, ...)>("open64");
  return next(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  disk().wait(dirfd, path);
  static auto next = real<int (*)(int, const char*, int, ...)>("openat");
  return next(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  disk().wait(dirfd, path);
  static auto next = real<int (*)(int, const char*, int, ...)>("openat64");
  return next(dirfd, path, flags, mode);
}

// What the fortified forms of open call.
int __open_2(const char* path, int flags) {
  disk().wait(AT_FDCWD, path);
  static auto next = real<int (*)(const char*, int)>("__open_2");
  return next(path, flags);
}

int __open64_2(const char* path, int flags) {
  disk().wait(AT_FDCWD, path);
  static auto next = real<int (*)(const char*, int)>("__open64_2");
  return next(path, flags);
}

int __openat_2(int dirfd, const char* path, int flags) {
  disk().wait(dirfd, path);
  static auto next = real<int (*)(int, const char*, int)>("__openat_2");
  return next(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
  disk().wait(dirfd, path);
  static auto next = real<int (*)(int, const char*, int)>("__openat64_2");
  return next(dirfd, path, flags);
}

FILE* fopen(const char* path, const char* mode) {
  disk().wait(AT_FDCWD, path);
  static auto next = real<FILE* (*)(const char*, const char*)>("fopen");
  return next(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  disk().wait(AT_FDCWD, path);
  static auto next = real<FILE* (*)(const char*, const char*)>("fopen64");
  return next(path, mode);
}

DIR* opendir(const char* path) {
  disk().wait(AT_FDCWD, path);
  static auto next = real<DIR* (*)(const char*)>("opendir");
  return next(path);
}

}  // extern "C"
