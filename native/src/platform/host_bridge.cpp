/*
 * Joins the transport and shared bridge texts into one strict-mode function that runs at once, and
 * words the unknown-command error.
 */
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

std::string command_not_found_text(std::string_view name) {
  std::string s = "Command ";
  s += name;
  s += " not found";
  return s;
}

}  // namespace hullscope::platform
