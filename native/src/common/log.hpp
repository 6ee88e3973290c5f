#pragma once
#include <string>
#include <string_view>

namespace hullscope::common {

// Writes `text` plus a line feed to standard output as one write under a process-wide
// mutex and flushes, so lines of concurrent tasks never interleave and nothing is lost
// when the process exits right after. `text` may itself hold line feeds (several lines
// of one event go in one call).
void log_line(std::string_view text);

// While alive, log_line on the constructing thread appends its lines to `into` instead of
// writing them, so work split over threads can still print its lines in a fixed order.
class LogCapture {
 public:
  explicit LogCapture(std::string& into);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::string* previous_;
};

// While alive, the lines log_line would write to standard output, from any thread, are
// appended to `into` instead (a thread's own LogCapture still takes its lines first). One
// at a time: it is how a test reads what the code under it printed.
class LogSink {
 public:
  explicit LogSink(std::string& into);
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;
};

// Writes already formatted lines (each ending in a line feed) as one write.
void log_raw(std::string_view lines);

// Flushes standard output; the shell calls it before leaving with _exit.
void log_flush();

}  // namespace hullscope::common
