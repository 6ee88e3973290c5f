#pragma once
// The fighter commands: the fighters list from the cache or from a game folder, and a
// wing's sprite.
#include "commands/args.hpp"
#include "commands/dispatch.hpp"
#include "commands/list_command.hpp"
#include "fighter/list_load.hpp"

namespace hullscope::commands {

inline constexpr ListCommands kFighterListCommands{&fighter::kFighterList, kLoadFightersArgs};

Reply read_fighter_sprite(const CommandContext& ctx, const InvokeBody& call);

}  // namespace hullscope::commands
