#pragma once
// The desktop shell: one window per configured window, each holding a web view that shows the
// embedded page with the host bridge injected. The implementation (platform/gtk/) uses GTK 3
// and WebKitGTK; no type of theirs appears here.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "platform/app_config.hpp"

namespace hullscope::platform {

struct ShellApp;     // the running application; lives until the process ends
struct ShellWindow;  // one of its windows

using RevealFile = std::function<common::Result<void>(const std::filesystem::path&)>;

// What the shell offers to the program's commands.
struct ShellServices {
  RevealFile reveal_file;  // the file-manager service; fails when the service was not added
};

// The one answer of one page call: ok with the result's JSON text, or the error text that
// rejects the call. May be called from any thread.
using ShellResponder = std::function<void(bool ok, std::string body)>;

// Takes a page call of the program's own commands. False: the name is not a command, the
// shell rejects the call with "Command <name> not found" and `respond` is never called.
// True: `respond` is called exactly once, later or at once.
using CommandHandler =
    std::function<bool(const ShellServices& services, std::string_view command,
                       std::string args_json, bool raw_bytes, ShellResponder respond)>;

// Run once, after the configured windows exist and before the page can call anything.
using SetupStep = std::function<common::Result<void>(ShellApp& app)>;

// Revealing files natively; the page itself is granted none of it.
struct FileManagerService {
  RevealFile reveal;
};

// Default-constructed, the builder has the shell's default settings: no set-up step, no
// service, no command handler (every command call is then rejected as not found).
struct ShellBuilder {
  SetupStep setup;
  std::optional<FileManagerService> file_manager;
  bool dialogs = false;  // the native dialogs behind the bridge's `dialog` area
  CommandHandler command_handler;
};

// Opens the display and prepares the web engine. The application is never freed.
common::Result<ShellApp*> build_shell(ShellBuilder builder, AppContext context);

// Creates every configured window, runs the set-up step once and serves the event loop.
// Closing a window ends the process at once (exit code 0), so this returns only with the
// error that stopped the start.
common::Error run_shell(ShellApp& app);

const AppContext& shell_context(const ShellApp& app);

// The window with that label, or null.
ShellWindow* find_window(ShellApp& app, std::string_view label);

// Sets the title and reads it back.
common::Result<void> set_window_title(ShellWindow& window, const std::string& title);

}  // namespace hullscope::platform
