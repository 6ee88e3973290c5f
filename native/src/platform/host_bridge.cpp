#include "platform/host_bridge.hpp"

namespace hullscope::platform {

std::string host_bridge_script(std::string_view transport_script) {
  std::string out = "(() => {\n'use strict';\n";
  out += transport_script;
  out += '\n';
  out += bridge_core_script;
  out += "\n})();\n";
  return out;
}

}  // namespace hullscope::platform
