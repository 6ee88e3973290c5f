/*
 * Answers the two cache commands from the paths in the context alone; the call's argument is left
 * unnamed and never read, so a malformed one cannot make either command fail.
 */
#include "commands/cache.hpp"

#include "commands/encoding.hpp"
#include "common/files/cache_store.hpp"

namespace hullscope::commands {

Reply get_cached_meta(const CommandContext& ctx, const InvokeBody&) {
  auto meta = common::read_cached_meta(ctx.paths);
  if (!meta) return failure_reply(meta.error());
  return json_value_reply(*meta);
}

Reply clear_cache(const CommandContext& ctx, const InvokeBody&) {
  auto cleared = common::clear_cache_dir(ctx.paths);
  if (!cleared) return failure_reply(cleared.error());
  return null_reply();
}

}  // namespace hullscope::commands
