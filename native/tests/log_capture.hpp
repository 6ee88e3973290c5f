#pragma once
// What the code under test logs, from every thread, taken instead of printed.
#include <optional>
#include <string>
#include <utility>

#include "common/log.hpp"

namespace hullscope::testing_support {
namespace log_capture_detail {
inline std::string& taken() {
  static std::string text;
  return text;
}
inline std::optional<common::LogSink>& sink() {
  static std::optional<common::LogSink> s;
  return s;
}
}  // namespace log_capture_detail

// From here on, log lines are taken.
inline void start_log_capture() {
  log_capture_detail::taken().clear();
  log_capture_detail::sink().emplace(log_capture_detail::taken());
}

// Stops taking and answers what was taken since the start.
inline std::string end_log_capture() {
  log_capture_detail::sink().reset();
  return std::exchange(log_capture_detail::taken(), {});
}

}  // namespace hullscope::testing_support
