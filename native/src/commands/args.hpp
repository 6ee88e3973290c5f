#pragma once
// The argument records of the commands and the readers that take them out of a call.
// Every failure here is the shell's invalid-arguments text and rejects the call before
// the command's body runs.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "common/error.hpp"

namespace hullscope::commands {

// The two shapes of command argument records. Each command reads one of them under its
// own record name, which the reader's messages and the debug form print.
struct FolderArgs {
  std::string game_dir;
  // Object form only, member "rescan" (a boolean): scan the folder's files even when the
  // cache was written for this very folder. Only the weapons load reuses its cache.
  bool rescan = false;
};
struct SpriteArgs {
  std::string game_dir;
  std::string sprite_path;
  std::string mod_dir;  // "" when not given
};

// A record's name in the texts and the command that reads it.
struct ArgNames {
  std::string_view record;
  std::string_view command;
};

inline constexpr ArgNames kLoadFromDirArgs{"LoadFromDirArgs", "load_from_dir"};
inline constexpr ArgNames kLoadShipsArgs{"LoadShipsArgs", "load_ships_from_dir"};
inline constexpr ArgNames kLoadFightersArgs{"LoadFightersArgs", "load_fighters_from_dir"};
inline constexpr ArgNames kReadWeaponSpriteArgs{"ReadWeaponSpriteArgs", "read_weapon_sprite"};
inline constexpr ArgNames kReadShipSpriteArgs{"ReadShipSpriteArgs", "read_ship_sprite"};
inline constexpr ArgNames kReadFighterSpriteArgs{"ReadSpriteArgs", "read_fighter_sprite"};

// Read from the member "args" of the call in the object form (each member under its snake_case
// or camelCase name) or the array form; the error is the whole invalid-arguments text.
common::Result<FolderArgs> parse_folder_args(const InvokeBody& call, const ArgNames& names);
common::Result<SpriteArgs> parse_sprite_args(const InvokeBody& call, const ArgNames& names);

// `rows` of export_csv: an array of any values.
common::Result<nlohmann::json> parse_rows_arg(const InvokeBody& call, std::string_view command);
// `path` of reveal_file: a text.
common::Result<std::string> parse_path_arg(const InvokeBody& call, std::string_view command);
// `path` of export_csv: a text when given, nothing when the argument object lacks it.
common::Result<std::optional<std::string>> parse_optional_path_arg(const InvokeBody& call,
                                                                   std::string_view command);
// The `rows` that export_csv writes: every row an array of texts, else the invalid-arguments
// text naming the first value that is not.
common::Result<void> check_text_rows(const nlohmann::json& rows, std::string_view command);

// `Name { game_dir: "…" }` with the folder in debug quoting; `, rescan: true` follows the
// folder when the record asks for a scan.
std::string debug_folder_args(const FolderArgs& args, const ArgNames& names);

}  // namespace hullscope::commands
