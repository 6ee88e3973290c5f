#pragma once
// The argument records of the commands and the readers that take them out of a call.
// Every failure here is the shell's invalid-arguments text and rejects the call before
// the command's body runs.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "common/error.hpp"

namespace hullscope::commands {

struct LoadFromDirArgs {
  std::string game_dir;
};
struct LoadShipsArgs {
  std::string game_dir;
};
struct LoadFightersArgs {
  std::string game_dir;
};

struct ReadWeaponSpriteArgs {
  std::string game_dir;
  std::string sprite_path;
  std::string mod_dir;  // "" when not given
};
struct ReadShipSpriteArgs {
  std::string game_dir;
  std::string sprite_path;
  std::string mod_dir;
};
struct ReadSpriteArgs {
  std::string game_dir;
  std::string sprite_path;
  std::string mod_dir;
};

// Per record: its name (quoted by the reader's messages) and the command that reads it.
template <class R>
struct ArgRecord;
template <>
struct ArgRecord<LoadFromDirArgs> {
  static constexpr std::string_view name = "LoadFromDirArgs", command = "load_from_dir";
};
template <>
struct ArgRecord<LoadShipsArgs> {
  static constexpr std::string_view name = "LoadShipsArgs", command = "load_ships_from_dir";
};
template <>
struct ArgRecord<LoadFightersArgs> {
  static constexpr std::string_view name = "LoadFightersArgs",
                                    command = "load_fighters_from_dir";
};
template <>
struct ArgRecord<ReadWeaponSpriteArgs> {
  static constexpr std::string_view name = "ReadWeaponSpriteArgs",
                                    command = "read_weapon_sprite";
};
template <>
struct ArgRecord<ReadShipSpriteArgs> {
  static constexpr std::string_view name = "ReadShipSpriteArgs", command = "read_ship_sprite";
};
template <>
struct ArgRecord<ReadSpriteArgs> {
  static constexpr std::string_view name = "ReadSpriteArgs", command = "read_fighter_sprite";
};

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
common::Result<std::string> read_game_dir_record(const nlohmann::json& value,
                                                 std::string_view record);
struct SpriteFields {
  std::string game_dir, sprite_path, mod_dir;
};
common::Result<SpriteFields> read_sprite_record(const nlohmann::json& value,
                                                std::string_view record);

template <class R>
common::Result<R> read_args(const nlohmann::json& value) {
  if constexpr (requires(R r) { r.sprite_path; }) {
    auto f = read_sprite_record(value, ArgRecord<R>::name);
    if (!f) return std::unexpected(std::move(f.error()));
    return R{std::move(f->game_dir), std::move(f->sprite_path), std::move(f->mod_dir)};
  } else {
    auto g = read_game_dir_record(value, ArgRecord<R>::name);
    if (!g) return std::unexpected(std::move(g.error()));
    return R{std::move(*g)};
  }
}

// Reads the record from the member "args" of the call; the error is the whole
// invalid-arguments text.
template <class R>
common::Result<R> parse_args(const InvokeBody& call) {
  constexpr std::string_view command = ArgRecord<R>::command;
  auto v = take_argument(call, command, "args");
  if (!v) return std::unexpected(std::move(v.error()));
  auto r = read_args<R>(*v);
  if (!r) return std::unexpected(invalid_args(command, "args", r.error().message));
  return r;
}

inline common::Result<LoadFromDirArgs> parse_load_from_dir_args(const InvokeBody& c) {
  return parse_args<LoadFromDirArgs>(c);
}
inline common::Result<LoadShipsArgs> parse_load_ships_args(const InvokeBody& c) {
  return parse_args<LoadShipsArgs>(c);
}
inline common::Result<LoadFightersArgs> parse_load_fighters_args(const InvokeBody& c) {
  return parse_args<LoadFightersArgs>(c);
}
inline common::Result<ReadWeaponSpriteArgs> parse_read_weapon_sprite_args(const InvokeBody& c) {
  return parse_args<ReadWeaponSpriteArgs>(c);
}
inline common::Result<ReadShipSpriteArgs> parse_read_ship_sprite_args(const InvokeBody& c) {
  return parse_args<ReadShipSpriteArgs>(c);
}
inline common::Result<ReadSpriteArgs> parse_read_sprite_args(const InvokeBody& c) {
  return parse_args<ReadSpriteArgs>(c);
}

// `rows` of export_csv: an array of any values.
common::Result<nlohmann::json> parse_rows_arg(const InvokeBody& call, std::string_view command);
// `path` of reveal_file: a text.
common::Result<std::string> parse_path_arg(const InvokeBody& call, std::string_view command);

// Which field a member name of a sprite argument object sets.
enum class SpriteArgKey { GameDir, SpritePath, ModDir, Ignored };
SpriteArgKey match_sprite_arg_key(std::string_view name);

// `Name { game_dir: "…" }` with the folder in debug quoting.
std::string debug_game_dir_record(std::string_view record, std::string_view game_dir);
inline std::string debug_load_from_dir_args(const LoadFromDirArgs& a) {
  return debug_game_dir_record("LoadFromDirArgs", a.game_dir);
}
inline std::string debug_load_ships_args(const LoadShipsArgs& a) {
  return debug_game_dir_record("LoadShipsArgs", a.game_dir);
}
inline std::string debug_load_fighters_args(const LoadFightersArgs& a) {
  return debug_game_dir_record("LoadFightersArgs", a.game_dir);
}

}  // namespace hullscope::commands
