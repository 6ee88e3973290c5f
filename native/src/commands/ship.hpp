#pragma once
// The ship commands: the ships list from the cache or from a game folder, and a ship's
// sprite.
#include <string>

#include "commands/dispatch.hpp"
#include "ship/records.hpp"

namespace hullscope::commands {

Reply load_ships(const CommandContext& ctx, const InvokeBody& call);
Reply load_ships_from_dir(const CommandContext& ctx, const InvokeBody& call);
Reply read_ship_sprite(const CommandContext& ctx, const InvokeBody& call);

// `{"ships":[…]}` written straight from the records; the list is released afterwards.
std::string ships_payload_body(ship::ShipList&& payload);

}  // namespace hullscope::commands
