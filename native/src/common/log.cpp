/*
 * Sends text to the first of three places that applies: the calling thread's capture string, the
 * process-wide sink, or standard output. log_line only appends the line feed; log_raw makes the
 * choice.
 */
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
thread_local std::string* capture = nullptr;
std::string* sink = nullptr;  // under log_mutex
}  // namespace

// Captures nest: each keeps the pointer it replaced, so they must end in reverse order, on the
// thread that made them.
LogCapture::LogCapture(std::string& into) : previous_(capture) { capture = &into; }
LogCapture::~LogCapture() { capture = previous_; }

LogSink::LogSink(std::string& into) {
  std::lock_guard lock(log_mutex());
  sink = &into;
}
LogSink::~LogSink() {
  std::lock_guard lock(log_mutex());
  sink = nullptr;
}

void log_raw(std::string_view lines) {
  if (lines.empty()) return;
  // No lock is needed to read this thread_local pointer, but the string behind it must not be
  // shared between threads.
  if (capture) {
    capture->append(lines);
    return;
  }
  std::lock_guard lock(log_mutex());
  if (sink) {
    sink->append(lines);
    return;
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
}

void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  log_raw(line);
}

void log_flush() {
  std::lock_guard lock(log_mutex());
  std::fflush(stdout);
}

}  // namespace hullscope::common
