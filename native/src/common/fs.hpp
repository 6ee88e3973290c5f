#pragma once
// File helpers shared by every reader and writer of the system.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace hullscope::common {

namespace fs = std::filesystem;

// The OS text of an errno value, as error_code::message() gives it.
std::string errno_text(int err);

// The whole file as bytes; the OS error text on failure.
Result<std::string> read_file_bytes(const fs::path& path);

// The whole file, which must be strictly valid UTF-8 (NUL allowed).
// Failure: the OS error text, or "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const fs::path& path);

// Writes `bytes` as the whole content of `path`, creating missing parent folders first.
// The bytes go to a temporary file in the same folder which is then renamed over `path`,
// so readers and concurrent writers never see a torn file. Failure: the OS error text.
Result<void> write_file_with_parent(const fs::path& path, std::string_view bytes);

// Like write_file_with_parent, but never replaces an existing file: fails with the OS
// text for EEXIST when `path` is already there.
Result<void> write_new_file_with_parent(const fs::path& path, std::string_view bytes);

// True when the metadata of `path` can be read (links followed); any error means absent.
bool path_exists(const fs::path& path);

// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace hullscope::common
