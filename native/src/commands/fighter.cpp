#include "commands/fighter.hpp"

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "commands/sprite.hpp"
#include "common/log.hpp"
#include "fighter/list_load.hpp"

namespace hullscope::commands {
namespace {

Reply fighters_reply(common::Result<fighter::FighterList> loaded) {
  if (!loaded) return failure_reply(loaded.error());
  return body_reply(fighters_payload_body(std::move(*loaded)));
}

}  // namespace

std::string fighters_payload_body(fighter::FighterList&& payload) {
  fighter::FighterList list = std::move(payload);
  std::string body;
  body.reserve(128);
  common::append_compact_json(body, list);
  return body;
}

Reply load_fighters(const CommandContext& ctx, const InvokeBody&) {
  return fighters_reply(fighter::load_fighter_list(ctx.paths, std::nullopt));
}

Reply load_fighters_from_dir(const CommandContext& ctx, const InvokeBody& call) {
  auto args = parse_load_fighters_args(call);
  if (!args) return failure_reply(args.error());
  common::log_line("[load_fighters_from_dir] args = " + debug_load_fighters_args(*args));
  return fighters_reply(fighter::load_fighter_list(ctx.paths, args->game_dir));
}

Reply read_fighter_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadFighterSpriteArgs);
}

}  // namespace hullscope::commands
