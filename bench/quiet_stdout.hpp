#pragma once
// Sends standard output to /dev/null for the scope's life, so a load's lines cost what a
// write to a pipe would and never flood the report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace hullscope::bench {

struct Quiet {
  int saved;
  Quiet() {
    std::fflush(stdout);
    saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

}  // namespace hullscope::bench
