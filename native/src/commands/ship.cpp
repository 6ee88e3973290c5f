#include "commands/ship.hpp"

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "commands/sprite.hpp"
#include "common/log.hpp"
#include "ship/list_load.hpp"

namespace hullscope::commands {
namespace {

Reply ships_reply(common::Result<ship::ShipList> loaded) {
  if (!loaded) return failure_reply(loaded.error());
  return body_reply(ships_payload_body(std::move(*loaded)));
}

}  // namespace

std::string ships_payload_body(ship::ShipList&& payload) {
  ship::ShipList list = std::move(payload);
  std::string body;
  body.reserve(64 + list.ships.size() * 1536);
  common::append_compact_json(body, list);
  return body;
}

Reply load_ships(const CommandContext& ctx, const InvokeBody&) {
  return ships_reply(ship::load_ship_list(ctx.paths, std::nullopt));
}

Reply load_ships_from_dir(const CommandContext& ctx, const InvokeBody& call) {
  auto args = parse_load_ships_args(call);
  if (!args) return failure_reply(args.error());
  common::log_line("[load_ships_from_dir] args = " + debug_load_ships_args(*args));
  return ships_reply(ship::load_ship_list(ctx.paths, args->game_dir));
}

Reply read_ship_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadShipSpriteArgs);
}

}  // namespace hullscope::commands
