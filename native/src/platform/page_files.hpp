#pragma once
// The page files carried inside the executable: every file of the page folder plus the
// chart library, each a Brotli stream, unpacked in memory on every request.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace hullscope::platform {

struct PageFileEntry {
  std::string_view path;  // served path, with a leading "/"
  std::span<const unsigned char> brotli;
  std::size_t size;  // bytes once unpacked
};

// Every embedded file, in ascending byte order of the served path (generated at build time).
std::span<const PageFileEntry> page_file_entries();

// The entry served for a request path; "/" and the empty path serve "/index.html".
// Null when no file is served under that path.
const PageFileEntry* find_page_file(std::string_view request_path);

// The file's bytes. Fails only when the embedded stream is damaged.
common::Result<std::string> unpack_page_file(const PageFileEntry& entry);

// The MIME type of a served path, by its extension (".js" is "text/javascript", which module
// scripts require); "application/octet-stream" when the extension is unknown.
std::string_view page_mime_type(std::string_view path);

}  // namespace hullscope::platform
