#pragma once
// The commands of the cache shared by every kind: its meta record and its clearing.
#include "commands/dispatch.hpp"

namespace hullscope::commands {

Reply get_cached_meta(const CommandContext& ctx, const InvokeBody& call);
Reply clear_cache(const CommandContext& ctx, const InvokeBody& call);

}  // namespace hullscope::commands
