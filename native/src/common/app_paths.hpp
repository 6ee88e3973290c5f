#pragma once
// The folders the program works in, found once at start-up and handed down to every command,
// so nothing in the core reads the environment or depends on the working folder by itself.
#include <filesystem>
#include <optional>

namespace hullscope::common {

struct AppPaths {
  // The user's data folder for the program ($XDG_DATA_HOME/hullscope, else
  // $HOME/.local/share/hullscope); none when the environment names neither. It is created
  // by each cache operation, not here.
  std::optional<std::filesystem::path> data_dir;
  // The folder of the weights and anchors files. Relative paths stay relative (to the
  // working folder), as the log lines and error texts show them that way.
  std::filesystem::path configs_dir = "configs";
};

}  // namespace hullscope::common
