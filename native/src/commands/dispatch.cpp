#include "commands/dispatch.hpp"

namespace hullscope::commands {

bool dispatch_command(const CommandContext&, std::string_view, InvokeBody, Responder) {
  return false;
}

}  // namespace hullscope::commands
