#pragma once
// The application's folders as the environment names them, read once at start-up; the core
// gets them handed down and never reads the environment itself.
#include "common/app_paths.hpp"

namespace hullscope::platform {

// The data folder from XDG_DATA_HOME, else HOME (an unset, empty or relative variable does
// not count); the default configuration folder.
common::AppPaths app_paths_from_environment();

}  // namespace hullscope::platform
