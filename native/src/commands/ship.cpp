/*
 * Serves ship sprites through the shared sprite routine, passing only its own argument names.
 */
#include "commands/ship.hpp"

#include "commands/sprite.hpp"

namespace hullscope::commands {

Reply read_ship_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadShipSpriteArgs);
}

}  // namespace hullscope::commands
