#pragma once
// Calls made by a program that may change only what an unprivileged user may: a child process
// that, when the tests run as root, becomes the user nobody; otherwise it is this user, whom the
// permission bits keep out. Folders are closed to it with close_to_child and opened with
// open_to_child.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace hullscope::testing_support {

inline constexpr uid_t kNobody = 65534;

// What `calls` answered in the child; its standard output goes nowhere.
inline std::string run_without_rights(const std::function<std::string()>& calls) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::freopen("/dev/null", "w", stdout);
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    const std::string text = calls();
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "<the child failed>";
  return text;
}

// The calling thread alone, towards the file system, as the user nobody when the tests run as
// root (the capabilities that pass over permission bits go with it); otherwise it is this user,
// whom the permission bits keep out. For a thread of its own, which ends with its work.
inline void thread_without_rights() {
  if (::geteuid() != 0) return;
  (void)::setfsgid(kNobody);
  (void)::setfsuid(kNobody);
}

// A folder the child may read but not change.
inline void close_to_child(const std::filesystem::path& dir) {
  if (::geteuid() == 0) (void)!::chown(dir.c_str(), 0, 0);
  ::chmod(dir.c_str(), 0555);
}

// A folder the child may change.
inline void open_to_child(const std::filesystem::path& dir) {
  if (::geteuid() == 0) (void)!::chown(dir.c_str(), kNobody, kNobody);
  ::chmod(dir.c_str(), 0755);
}

}  // namespace hullscope::testing_support
