#include "common/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace hullscope::common {
namespace {
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::lock_guard lock(log_mutex());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void log_flush() {
  std::lock_guard lock(log_mutex());
  std::fflush(stdout);
}

}  // namespace hullscope::common
