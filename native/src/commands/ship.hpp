#pragma once
// The ship commands: the ships list from the cache or from a game folder, and a ship's
// sprite.
#include "commands/args.hpp"
#include "commands/dispatch.hpp"
#include "commands/list_command.hpp"
#include "ship/list_load.hpp"

namespace hullscope::commands {

// A large installation's ships answer some 18 MB.
inline constexpr ListCommands kShipListCommands{&ship::kShipList, kLoadShipsArgs};

Reply read_ship_sprite(const CommandContext& ctx, const InvokeBody& call);

}  // namespace hullscope::commands
