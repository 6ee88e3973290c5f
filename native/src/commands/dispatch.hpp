#pragma once
// The command table: the one entry point from a shell (the desktop window or the page test
// host) into the program's commands.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/app_paths.hpp"
#include "common/error.hpp"

namespace hullscope::commands {

// One answer of one call. ok: `body` is the JSON text of the result; otherwise `body` is
// the error text that rejects the page's call.
struct Reply {
  bool ok = false;
  std::string body;
};

// Called exactly once per accepted call, from a worker thread; the shell moves the answer
// to its own thread.
using Responder = std::function<void(Reply)>;

// What a call carries as its argument: the JSON text of the argument object, or a raw
// byte payload (which no command accepts).
struct InvokeBody {
  std::string json = "{}";
  bool raw_bytes = false;
};

// What command bodies are given: the program's folders and the services of the shell.
struct CommandContext {
  // Found once at start-up; the core reads and writes only there.
  common::AppPaths paths;
  // Shows the file in the system file manager; the error text is the cause. When empty,
  // the platform's file-manager service is used.
  std::function<common::Result<void>(const std::filesystem::path&)> reveal_file;
};

// Matches `name` byte for byte against the command table. On a match the call becomes one
// detached task on the worker pool, which answers through `respond`, and true is returned
// at once. An unknown name returns false and `respond` is never called: the shell then
// rejects the call with "Command <name> not found".
bool dispatch_command(const CommandContext& ctx, std::string_view name, InvokeBody body,
                      Responder respond);

}  // namespace hullscope::commands
