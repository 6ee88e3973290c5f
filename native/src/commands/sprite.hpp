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

// The first existing candidate of the roots game_dir/voidfarer-core, game_dir and (when
// mod_dir is not empty) mod_dir, each joined with sprite_path; links are followed and a
// folder counts. When no root has that exact path, the roots again in the same order with
// each part of sprite_path matched ignoring ASCII case (the exact name first, else the
// byte-wise first existing entry). A sprite path that is absolute, climbs out of its root
// with ".." or holds a NUL is never looked up. Failures: "贴图路径为空" for an empty sprite
// path, else "贴图文件不存在: <sprite_path>（查找于 <root>、<root>…）", naming the sprite
// path as given and the roots in lookup order.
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
