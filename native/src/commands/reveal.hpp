#pragma once
// reveal_file: shows a file of the game in the system file manager.
#include "commands/dispatch.hpp"

namespace hullscope::commands {

Reply reveal_file(const CommandContext& ctx, const InvokeBody& call);

}  // namespace hullscope::commands
