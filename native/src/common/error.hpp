#pragma once
// Errors carry one message and optionally the error they wrap. Only the outermost
// message ever reaches a command answer or a log line.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace hullscope::common {

struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message), nullptr});
}

inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// A new error whose message hides `cause` (kept for diagnostics only).
inline std::unexpected<Error> fail_wrapping(std::string message, Error cause) {
  return std::unexpected(
      Error{std::move(message), std::make_shared<const Error>(std::move(cause))});
}

}  // namespace hullscope::common
