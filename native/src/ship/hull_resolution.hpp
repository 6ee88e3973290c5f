#pragma once
// Finding a hull's file for a hull id as the game finds it (common/item_lookup.hpp): a
// ".ship" hull file in the source's hulls folder, then in the base game's; else a ".skin" (a
// base hull with some values overridden) in the source's hulls folder and its "skins", then
// in the base game's two. Both endings are looked up by name first, ".ship" before ".skin",
// and only then by the id inside ("hullId", "skinHullId"), ".ship" before ".skin" again. A
// skin's base hull is a ".ship" found the same way. Ships and fighter wings resolve hulls
// alike; they differ only in which name member they read ("hullSize" for ships, "hullName"
// for wings) and in what they print; both also get the hull's "hullName".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/item_lookup.hpp"
#include "common/json/json_parser.hpp"

namespace hullscope::ship {

// What one hull file gives: the string values of its name member, of "hullName" and of
// "spriteName" as stored ("" when absent or not a string), and the whole document flattened.
struct HullFileData {
  std::string name_value;
  std::string hull_name;
  std::string sprite_name;
  common::FlatJsonMap raw;
};

// Reads one hull (".ship") file; none when it cannot be read or parsed. No message.
std::optional<HullFileData> read_hull_file(const std::filesystem::path& path,
                                           std::string_view name_member);

struct HullMatch {
  HullFileData data;
  std::filesystem::path file;  // the ".ship" file, or the ".skin" file for a skin
};

// The first hull file or usable skin for `hull_id` (see the top of this file); none when
// nothing resolves. Prints nothing. An id (or a skin's base hull id) that could step out of
// the hulls folders ("/", "\\", ".." or NUL in it) names no file.
std::optional<HullMatch> find_hull(common::FolderIndex& folders,
                                   const std::filesystem::path& hulls_dir,
                                   const std::filesystem::path& game_dir, std::string_view hull_id,
                                   std::string_view name_member);

// A ship's resolution: everything empty when no file resolved.
struct ResolvedHull {
  std::string hull_size;
  std::string hull_name;
  std::string sprite_path;
  common::FlatJsonMap raw_ship;
  std::string file_path;
};

std::optional<HullFileData> read_ship_hull_file(const std::filesystem::path& path);

// As find_hull with "hullSize"; prints
// "[ship][resolve] .ship/.skin file not found: hull_id=<id>" when nothing resolves.
ResolvedHull resolve_ship_hull(common::FolderIndex& folders, const std::filesystem::path& hulls_dir,
                               const std::filesystem::path& game_dir, std::string_view hull_id);

// A fighter hull size: the full Unicode upper case equals "FIGHTER" (no trimming).
bool is_fighter_hull_size(std::string_view hull_size);

}  // namespace hullscope::ship
