#include "commands/weapon.hpp"

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "commands/sprite.hpp"
#include "common/log.hpp"
#include "weapon/list_load.hpp"

namespace hullscope::commands {

namespace {

Reply weapons_reply(common::Result<weapon::WeaponsPayload> loaded) {
  if (!loaded) return failure_reply(loaded.error());
  return body_reply(weapons_payload_body(std::move(*loaded)));
}

}  // namespace

std::string weapons_payload_body(weapon::WeaponsPayload&& payload) {
  weapon::WeaponsPayload list = std::move(payload);
  std::string body;
  body.reserve(128);
  common::append_compact_json(body, list);
  return body;
}

Reply load_data(const CommandContext& ctx, const InvokeBody&) {
  return weapons_reply(weapon::load_weapon_list(ctx.paths, std::nullopt));
}

Reply load_from_dir(const CommandContext& ctx, const InvokeBody& call) {
  auto args = parse_load_from_dir_args(call);
  if (!args) return failure_reply(args.error());
  common::log_line("[load_from_dir] args = " + debug_load_from_dir_args(*args));
  return weapons_reply(weapon::load_weapon_list(ctx.paths, args->game_dir));
}

Reply export_csv(const CommandContext&, const InvokeBody& call) {
  // The rows are only checked for shape; nothing is written.
  auto rows = parse_rows_arg(call, "export_csv");
  if (!rows) return failure_reply(rows.error());
  return null_reply();
}

Reply read_weapon_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadWeaponSpriteArgs);
}

}  // namespace hullscope::commands
