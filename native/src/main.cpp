// Process start-up: builds the desktop shell with its services, hands the page's command
// calls to the command table and runs the window until it is closed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "commands/dispatch.hpp"
#include "common/app_paths.hpp"
#include "common/log.hpp"
#include "platform/app_config.hpp"
#include "platform/app_identity.hpp"
#include "platform/data_folder.hpp"
#include "platform/file_manager.hpp"
#include "platform/shell.hpp"

namespace hullscope {

namespace {

[[noreturn]] void start_failure(const std::string& message) {
  common::log_flush();
  std::fprintf(stderr, "hullscope: %s\n", message.c_str());
  std::fflush(stderr);
  _exit(101);
}

// Command tasks outlive the call, so their context lives as long as the process. The
// paths are found before the shell starts; the shell's services join at the first call.
platform::CommandHandler command_handler(common::AppPaths paths) {
  return [paths = std::move(paths)](const platform::ShellServices& services,
                                    std::string_view command, std::string args_json, bool raw_bytes,
                                    platform::ShellResponder respond) {
    static const commands::CommandContext context{.paths = paths,
                                                  .reveal_file = services.reveal_file};
    return commands::dispatch_command(context, command,
                                      commands::InvokeBody{std::move(args_json), raw_bytes},
                                      [respond = std::move(respond)](commands::Reply reply) {
                                        respond(reply.ok, std::move(reply.body));
                                      });
  };
}

}  // namespace

// The shell's set-up step: the window "main" carries the version in its title for the run.
common::Result<void> setup_window_title(platform::ShellApp& app) {
  const std::string version = platform::version_text(platform::shell_context(app).version);
  platform::ShellWindow* window = platform::find_window(app, "main");
  if (!window) return common::fail("the window \"main\" does not exist");
  return platform::set_window_title(*window, std::string(platform::kWindowTitle) + " v" + version);
}

void app_main() {
  platform::ShellBuilder builder;  // the shell's default settings
  builder.setup = setup_window_title;
  builder.file_manager = platform::FileManagerService{platform::reveal_in_file_manager};
  builder.dialogs = true;
  builder.command_handler = command_handler(platform::app_paths_from_environment());

  platform::AppContext context = platform::app_context();
  auto app = platform::build_shell(std::move(builder), std::move(context));
  if (!app) start_failure("running the application failed: " + app.error().message);
  start_failure(platform::run_shell(**app).message);
}

}  // namespace hullscope

int main() { hullscope::app_main(); }
