/*
 * Serves fighter sprites through the shared sprite routine, passing only its own argument names.
 */
#include "commands/fighter.hpp"

#include "commands/sprite.hpp"

namespace hullscope::commands {

Reply read_fighter_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadFighterSpriteArgs);
}

}  // namespace hullscope::commands
