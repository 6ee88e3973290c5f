#pragma once
// The fighter commands: the fighters list from the cache or from a game folder, and a
// wing's sprite.
#include <string>

#include "commands/dispatch.hpp"
#include "fighter/records.hpp"

namespace hullscope::commands {

Reply load_fighters(const CommandContext& ctx, const InvokeBody& call);
Reply load_fighters_from_dir(const CommandContext& ctx, const InvokeBody& call);
Reply read_fighter_sprite(const CommandContext& ctx, const InvokeBody& call);

// `{"fighters":[…]}` written straight from the records into one buffer; the list is
// released afterwards.
std::string fighters_payload_body(fighter::FighterList&& payload);

}  // namespace hullscope::commands
