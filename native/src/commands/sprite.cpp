/*
 * Turns a sprite request into a data URL: the arguments are parsed, the file is searched for under
 * the game folders and the optional mod folder, and its bytes are read under a size cap and
 * encoded as base64. The first step that fails ends the command with its own error text. The
 * search tries the exact path under every root before it ignores case under any, so an exact match
 * in a later root beats an inexact one in an earlier root.
 */
#include "commands/sprite.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "commands/encoding.hpp"
#include "common/files/fs.hpp"
#include "common/installation.hpp"
#include "common/item_lookup.hpp"
#include "common/text/text.hpp"

namespace hullscope::commands {

namespace fs = std::filesystem;
using common::errno_text;
using common::fail;
using common::Result;

namespace {

// A sprite path may only name something below its lookup root.
bool stays_inside_root(const fs::path& sprite) {
  // Joining a root with an absolute path would discard the root, so such a path is refused before
  // any join.
  if (sprite.has_root_path()) return false;
  // Counts how far below the root the walk stands: a/../b goes 1, 0, 1 and passes, while a/../../b
  // reaches -1 and is refused even though a later part goes down again.
  int depth = 0;
  for (const auto& part : sprite) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

// The file system would stop reading a path at a NUL byte and look at another entry.
bool exists_exactly(const fs::path& p) {
  return p.native().find('\0') == std::string::npos && common::path_exists(p);
}

// The game reads its sprites on file systems that match names without regard to ASCII
// case: walks `sprite` below `root` part by part, each part under its exact name or else
// under the byte-wise first existing entry equal to it ignoring ASCII case.
std::optional<fs::path> find_ignoring_case(common::FolderIndex& folders, const fs::path& root,
                                           const fs::path& sprite) {
  fs::path at = root;
  auto exists = [](const fs::path& p) -> std::optional<fs::path> {
    if (exists_exactly(p)) return p;
    return std::nullopt;
  };
  for (const auto& part : sprite) {
    // Searches just the one folder reached so far. A part without a match ends the walk, and
    // earlier parts are not tried again under another spelling.
    auto next = common::find_by_name(folders, std::span(&at, 1), part.native(), exists);
    if (!next) return std::nullopt;
    at = std::move(*next);
  }
  return at;
}

std::unexpected<common::Error> read_failure(std::string_view why) {
  return fail("读取贴图失败: " + std::string(why));
}

Result<std::string> read_sprite_bytes(const fs::path& path) {
  // Gives the system's text for a missing file without touching the disk.
  if (path.native().find('\0') != std::string::npos) return read_failure(errno_text(ENOENT));
  auto bytes = common::read_file_bytes(path, kMaxSpriteBytes);
  if (!bytes) return read_failure(bytes.error().message);
  return bytes;
}

}  // namespace

Result<fs::path> find_sprite_file(std::string_view game_dir, std::string_view sprite_path,
                                  std::string_view mod_dir) {
  if (sprite_path.empty()) return fail("贴图路径为空");
  const fs::path sprite(sprite_path);
  std::vector<fs::path> roots{common::base_game_dir(game_dir), fs::path(game_dir)};
  // An empty mod_dir is left out because joining it would look for the sprite relative to the
  // working directory.
  if (!mod_dir.empty()) roots.emplace_back(mod_dir);
  // A refused path skips both searches and falls through to the same not-found text, which still
  // lists the roots.
  if (stays_inside_root(sprite) && sprite.native().find('\0') == std::string::npos) {
    for (const auto& root : roots)
      if (fs::path exact = root / sprite; exists_exactly(exact)) return exact;
    // Created only once every exact path has missed, then shared by the walks of all roots.
    common::FolderIndex folders;
    for (const auto& root : roots)
      if (auto found = find_ignoring_case(folders, root, sprite)) return *found;
  }
  std::string text = "贴图文件不存在: " + std::string(sprite_path) + "（查找于 ";
  for (size_t i = 0; i < roots.size(); ++i) {
    if (i > 0) text += "、";
    text += common::path_text(roots[i]);
  }
  return fail(text + "）");
}

std::string_view sprite_media_type(const fs::path& path) {
  const std::string name = path.filename().native();
  const size_t dot = name.rfind('.');
  // A name such as .gif has its only dot at position 0, so it counts as having no extension and
  // gets the default.
  if (dot == std::string::npos || dot == 0) return "image/png";
  const std::string_view raw = std::string_view(name).substr(dot + 1);
  // Keeps broken UTF-8 away from icu_lower and treats it as an unknown extension.
  if (!common::is_valid_utf8(raw)) return "image/png";
  const std::string ext = common::icu_lower(raw);
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "gif") return "image/gif";
  return "image/png";
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // EVP_EncodeBlock takes an int count: encode in slices that are whole groups of three.
  constexpr size_t kSlice = 3u * 1024 * 1024;
  out.reserve((bytes.size() + 2) / 3 * 4 + 1);
  // Only the last slice can have a length that is not a multiple of three, so padding appears
  // solely at the end and the pieces join into one valid encoding.
  for (size_t pos = 0; pos < bytes.size(); pos += kSlice) {
    const size_t n = std::min(kSlice, bytes.size() - pos);
    const size_t old = out.size();
    // EVP_EncodeBlock also writes a closing NUL that its return value leaves out, hence the extra
    // byte here and the trim afterwards: 4 input bytes make room for 9 and keep 8.
    out.resize(old + (n + 2) / 3 * 4 + 1);
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + old),
                                  reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                  static_cast<int>(n));
    out.resize(old + static_cast<size_t>(written));
  }
  return out;
}

Result<std::string> sprite_to_data_url(const fs::path& path) {
  auto bytes = read_sprite_bytes(path);
  if (!bytes) return fail(bytes.error());
  std::string url = "data:";
  url += sprite_media_type(path);
  url += ";base64,";
  url += base64_encode(*bytes);
  return url;
}

Reply sprite_command(const InvokeBody& call, const ArgNames& names) {
  auto args = parse_sprite_args(call, names);
  if (!args) return failure_reply(args.error());
  auto found = find_sprite_file(args->game_dir, args->sprite_path, args->mod_dir);
  if (!found) return failure_reply(found.error());
  auto url = sprite_to_data_url(*found);
  if (!url) return failure_reply(url.error());
  return text_reply(*url);
}

}  // namespace hullscope::commands
