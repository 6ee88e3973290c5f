#include "commands/reveal.hpp"

#include <filesystem>

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "common/files/fs.hpp"
#include "platform/file_manager.hpp"

namespace hullscope::commands {

Reply reveal_file(const CommandContext& ctx, const InvokeBody& call) {
  auto path = parse_path_arg(call, "reveal_file");
  if (!path) return failure_reply(path.error());
  const std::filesystem::path p(*path);
  // A NUL would make the file system look at a shorter path than the one asked for.
  if (path->find('\0') != std::string::npos || !common::path_exists(p))
    return failure_reply("文件不存在: " + *path);
  auto shown = ctx.reveal_file ? ctx.reveal_file(p) : platform::reveal_in_file_manager(p);
  if (!shown) return failure_reply("打开文件管理器失败: " + shown.error().message);
  return null_reply();
}

}  // namespace hullscope::commands
