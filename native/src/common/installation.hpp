#pragma once
// An opened game installation: the base game under "voidfarer-core" and one folder per mod
// under "mods", with the fingerprint of the installed set of mods. Opening lists "mods"
// once; every kind of list and the sprite lookup find their folders from here.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"

namespace hullscope::common {

// game_dir/voidfarer-core, joined the platform's way (an empty game folder gives a relative
// path).
std::filesystem::path base_game_dir(std::string_view game_dir);

struct ModFolder {
  std::filesystem::path path;  // the entry as listed, bytes as the file system gave them
  std::string name;            // the folder name as text (non-UTF-8 bytes as U+FFFD)
};

struct Installation {
  std::string game_dir;         // exactly as given: never trimmed or normalised
  std::vector<ModFolder> mods;  // listing order; files and links are not mods
  std::string env_hash;         // the fingerprint of the mods, as the cache meta keeps it
};

// One place a list is read from, in the order the loads read them.
struct Source {
  std::string name;           // "vanilla", or the mod folder's name
  std::string display;        // "原版", or the mod's display name
  std::filesystem::path dir;  // the base game's or the mod's own folder
  bool is_mod = false;
};

// Whether game_dir has the shape of a game folder: it exists, and holds the folders
// "voidfarer-core" and "mods" (links followed). Failure names game_dir exactly as given:
// "游戏目录不存在：<game_dir>", or "不是游戏目录（缺少 voidfarer-core）：<game_dir>", with
// "mods", or with "voidfarer-core 和 mods".
Result<void> check_game_folder(std::string_view game_dir);

// Checks the folder's shape, then lists "mods" once. Failure: check_game_folder's text, or the
// OS error text when "mods" cannot be listed or an entry cannot be read.
Result<Installation> open_installation(std::string_view game_dir);

// The base game, then every mod folder in the order of scan_mod_names with the "name" of
// its mod_info.json (read leniently) or else its folder name; each read through the
// folder's own path, whatever its name's text. Reads one small file per mod.
std::vector<Source> installation_sources(const Installation& inst);

// The mod folder's path as text for a record's `mod_dir`; "" for the base game and for a
// path that is not valid UTF-8.
std::string source_mod_dir(const Source& source);

// Mod folder name -> display name; no order may be relied on.
using ModNameMap = std::unordered_map<std::string, std::string>;

// SHA-256 of the text's bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view text);

// SHA-256 of game_dir + "|" + the mod folder names sorted byte-wise joined with "|".
// Failure: the OS error text when "mods" cannot be listed or an entry cannot be read.
Result<std::string> compute_env_hash(std::string_view game_dir);

// Every mod folder with its display name. Failure: as compute_env_hash.
Result<ModNameMap> scan_mod_names(std::string_view game_dir);

}  // namespace hullscope::common
