#pragma once
// Kills a forked child at a random moment of the work it repeats, for tests of what a killed
// run leaves on disk.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace hullscope::testing_support {

// Waits for one byte the child writes to `signal_fd` when `wait_first` (so the kill falls
// after the point the child signals), then a random time below `span_us`; then kills the
// child, reaps it and closes `signal_fd`. A child that never signals (one stuck in the
// sanitizer's own locks after the fork) is killed after a minute instead of holding the test.
inline void kill_at_random(pid_t child, int signal_fd, bool wait_first, std::mt19937& rng,
                           long span_us) {
  if (wait_first) {
    pollfd ready{signal_fd, POLLIN, 0};
    char c;
    if (::poll(&ready, 1, 60'000) == 1) (void)!::read(signal_fd, &c, 1);
  }
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % span_us));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(signal_fd);
}

}  // namespace hullscope::testing_support
