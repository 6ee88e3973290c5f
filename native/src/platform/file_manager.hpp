#pragma once
#include <filesystem>

#include "common/error.hpp"

namespace hullscope::platform {

// Opens the folder holding `path` in the desktop's file manager with the entry selected,
// through org.freedesktop.FileManager1.ShowItems on the session bus; when no file manager
// answers there, opens the parent folder with its default handler instead. Never runs a
// shell. The error text is the service's own message.
common::Result<void> reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace hullscope::platform
