#pragma once
// The host bridge script that a shell injects into the page before any page script runs.
#include <string>
#include <string_view>

namespace hullscope::platform {

// The shell-independent part of the bridge (generated at build time from bridge/bridge.js).
extern const std::string_view bridge_core_script;

// The whole script: the shell's `transport` definition followed by the shared part, in one
// function scope so that nothing but the bridge object reaches the page's globals.
std::string host_bridge_script(std::string_view transport_script);

// A shell's rejection of a call whose name no command handler takes.
std::string command_not_found_text(std::string_view name);

}  // namespace hullscope::platform
