/*
 * Picks the data folder from environment variables, trying the XDG one before the home folder.
 */
#include "platform/data_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace hullscope::platform {
namespace {

std::optional<std::filesystem::path> env_folder(const char* name) {
  const char* v = std::getenv(name);
  // Testing the first character covers the empty string too, as it reads the terminating zero.
  if (v == nullptr || *v != '/') return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace

common::AppPaths app_paths_from_environment() {
  common::AppPaths paths;
  // With neither variable usable, data_dir keeps its default from AppPaths.
  if (auto xdg = env_folder("XDG_DATA_HOME"))
    paths.data_dir = *xdg / "hullscope";
  else if (auto home = env_folder("HOME"))
    paths.data_dir = *home / ".local" / "share" / "hullscope";
  return paths;
}

}  // namespace hullscope::platform
