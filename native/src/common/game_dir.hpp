#pragma once
// The mods of a game folder and the fingerprint of the installed set of mods.
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"

namespace hullscope::common {

// Mod folder name -> display name; no order may be relied on.
using ModNameMap = std::unordered_map<std::string, std::string>;

// SHA-256 of the text's bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view text);

// SHA-256 of game_dir + "|" + the mod folder names sorted byte-wise joined with "|".
// Failure: the OS error text when "mods" cannot be listed or an entry cannot be read.
Result<std::string> compute_env_hash(std::string_view game_dir);

// Every mod folder with the "name" of its mod_info.json (read leniently), else its folder
// name. Failure: as compute_env_hash.
Result<ModNameMap> scan_mod_names(std::string_view game_dir);

}  // namespace hullscope::common
