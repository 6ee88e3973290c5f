#pragma once
// Sprite lookup under the game's folders and delivery as a data URL, shared by the three
// sprite commands.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/args.hpp"
#include "commands/dispatch.hpp"
#include "common/error.hpp"
#include "common/files/fs.hpp"

namespace hullscope::commands {

// Sprites larger than this are refused rather than held in memory twice over.
inline constexpr size_t kMaxSpriteBytes = common::kGameFileCap;

// The first existing candidate of game_dir/voidfarer-core/sprite_path,
// game_dir/sprite_path and (when mod_dir is not empty) mod_dir/sprite_path; links are
// followed and a folder counts. Failures: "贴图路径为空" for an empty sprite path, else
// "贴图文件不存在: " + the core candidate, also for a sprite path that is absolute or
// climbs out of its root with "..", which is never looked up.
common::Result<std::filesystem::path> find_sprite_file(std::string_view game_dir,
                                                       std::string_view sprite_path,
                                                       std::string_view mod_dir);

// "data:<media type>;base64,<padded base64 of the whole file>"; the media type follows the
// lower-cased extension (jpg/jpeg, webp, gif; anything else png). Failure:
// "读取贴图失败: " + the OS text or the reason the file is refused.
common::Result<std::string> sprite_to_data_url(const std::filesystem::path& path);

// The media type for a file name's extension.
std::string_view sprite_media_type(const std::filesystem::path& path);

// The whole body of a sprite command: its argument record read under `names`, the lookup
// and the data URL answered as a JSON string.
Reply sprite_command(const InvokeBody& call, const ArgNames& names);

// Standard base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace hullscope::commands
