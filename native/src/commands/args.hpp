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

using LoadFromDirArgs = FolderArgs;
using LoadShipsArgs = FolderArgs;
using LoadFightersArgs = FolderArgs;
using ReadWeaponSpriteArgs = SpriteArgs;
using ReadShipSpriteArgs = SpriteArgs;
using ReadSpriteArgs = SpriteArgs;

inline constexpr ArgNames kLoadFromDirArgs{"LoadFromDirArgs", "load_from_dir"};
inline constexpr ArgNames kLoadShipsArgs{"LoadShipsArgs", "load_ships_from_dir"};
inline constexpr ArgNames kLoadFightersArgs{"LoadFightersArgs", "load_fighters_from_dir"};
inline constexpr ArgNames kReadWeaponSpriteArgs{"ReadWeaponSpriteArgs", "read_weapon_sprite"};
inline constexpr ArgNames kReadShipSpriteArgs{"ReadShipSpriteArgs", "read_ship_sprite"};
inline constexpr ArgNames kReadFighterSpriteArgs{"ReadSpriteArgs", "read_fighter_sprite"};

// "invalid type: <what the value is>, expected <expected>"
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);
// How a reader names a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// The value of `key` in the call's argument object, or the invalid-arguments error:
// "invalid args `<key>` for command `<command>`: " + the fault (the missing-key text
// "command <command> missing required key <key>" when the object lacks the key or is not
// an object; a byte-payload text for a raw payload).
common::Result<nlohmann::json> take_argument(const InvokeBody& call, std::string_view command,
                                             std::string_view key);
// "invalid args `<key>` for command `<command>`: <message>"
common::Error invalid_args(std::string_view command, std::string_view key,
                           std::string_view message);

// The readers of one record value (object or array form); the error is the bare message.
common::Result<FolderArgs> read_folder_args(const nlohmann::json& value, std::string_view record);
common::Result<SpriteArgs> read_sprite_args(const nlohmann::json& value, std::string_view record);

// Read from the member "args" of the call; the error is the whole invalid-arguments text.
common::Result<FolderArgs> parse_folder_args(const InvokeBody& call, const ArgNames& names);
common::Result<SpriteArgs> parse_sprite_args(const InvokeBody& call, const ArgNames& names);

inline common::Result<LoadFromDirArgs> parse_load_from_dir_args(const InvokeBody& c) {
  return parse_folder_args(c, kLoadFromDirArgs);
}
inline common::Result<LoadShipsArgs> parse_load_ships_args(const InvokeBody& c) {
  return parse_folder_args(c, kLoadShipsArgs);
}
inline common::Result<LoadFightersArgs> parse_load_fighters_args(const InvokeBody& c) {
  return parse_folder_args(c, kLoadFightersArgs);
}
inline common::Result<ReadWeaponSpriteArgs> parse_read_weapon_sprite_args(const InvokeBody& c) {
  return parse_sprite_args(c, kReadWeaponSpriteArgs);
}
inline common::Result<ReadShipSpriteArgs> parse_read_ship_sprite_args(const InvokeBody& c) {
  return parse_sprite_args(c, kReadShipSpriteArgs);
}
inline common::Result<ReadSpriteArgs> parse_read_sprite_args(const InvokeBody& c) {
  return parse_sprite_args(c, kReadFighterSpriteArgs);
}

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

// Which field a member name of a sprite argument object sets.
enum class SpriteArgKey { GameDir, SpritePath, ModDir, Ignored };
SpriteArgKey match_sprite_arg_key(std::string_view name);

// `Name { game_dir: "…" }` with the folder in debug quoting; `, rescan: true` follows the
// folder when the record asks for a scan.
std::string debug_folder_args(const FolderArgs& args, const ArgNames& names);
inline std::string debug_load_from_dir_args(const LoadFromDirArgs& a) {
  return debug_folder_args(a, kLoadFromDirArgs);
}
inline std::string debug_load_ships_args(const LoadShipsArgs& a) {
  return debug_folder_args(a, kLoadShipsArgs);
}
inline std::string debug_load_fighters_args(const LoadFightersArgs& a) {
  return debug_folder_args(a, kLoadFightersArgs);
}

}  // namespace hullscope::commands
