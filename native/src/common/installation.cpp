#include "common/installation.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <system_error>

#include "common/files/fs.hpp"
#include "common/json/json_parser.hpp"
#include "common/text/text.hpp"

namespace hullscope::common {
namespace {

namespace fs = std::filesystem;

// Joined the platform's way, as base_game_dir is.
fs::path mods_dir(std::string_view game_dir) { return fs::path(std::string(game_dir)) / "mods"; }

// The mod folders of game_dir/mods in listing order: real folders only, a link to one
// does not count. Any listing error fails the whole listing with the OS text.
Result<std::vector<ModFolder>> list_mod_folders(std::string_view game_dir) {
  std::error_code ec;
  fs::directory_iterator it(mods_dir(game_dir), ec);
  if (ec) return fail(ec.message());
  std::vector<ModFolder> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::directory_entry& entry = *it;
    fs::file_status st = entry.symlink_status(ec);
    if (ec) return fail(ec.message());
    if (st.type() != fs::file_type::directory) continue;
    out.push_back({entry.path(), lossy_utf8(entry.path().filename().native())});
  }
  // The loop ends when increment() fails too, leaving the iterator at its end.
  if (ec) return fail(ec.message());
  return out;
}

std::string env_hash_of(std::string_view game_dir, const std::vector<ModFolder>& mods) {
  std::vector<std::string_view> names;
  names.reserve(mods.size());
  for (const auto& m : mods) names.push_back(m.name);
  // Byte-wise, i.e. by UTF-8 code units.
  std::stable_sort(names.begin(), names.end());
  std::string text(game_dir);
  text.push_back('|');
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.push_back('|');
    text += names[i];
  }
  return sha256_hex(text);
}

std::string display_name(const ModFolder& m) {
  if (auto doc = read_json_lenient(m.path / "mod_info.json"))
    if (auto name = string_member(*doc, "name")) return std::move(*name);
  return m.name;
}

}  // namespace

fs::path base_game_dir(std::string_view game_dir) {
  return fs::path(std::string(game_dir)) / "voidfarer-core";
}

Result<void> check_game_folder(std::string_view game_dir) {
  const fs::path dir(std::string{game_dir});
  std::error_code ec;
  if (fs::status(dir, ec).type() == fs::file_type::not_found)
    return fail("游戏目录不存在：" + std::string(game_dir));
  const bool has_base = fs::is_directory(base_game_dir(game_dir), ec);
  const bool has_mods = fs::is_directory(mods_dir(game_dir), ec);
  if (has_base && has_mods) return {};
  // The player chose a folder one level off (the mods folder, the base game's own folder):
  // what it lacks tells them where the game folder is.
  const char* missing = has_mods ? "voidfarer-core" : has_base ? "mods" : "voidfarer-core 和 mods";
  return fail("不是游戏目录（缺少 " + std::string(missing) + "）：" + std::string(game_dir));
}

Result<Installation> open_installation(std::string_view game_dir) {
  if (auto shape = check_game_folder(game_dir); !shape) return fail(shape.error());
  auto mods = list_mod_folders(game_dir);
  if (!mods) return fail(mods.error());
  std::string env_hash = env_hash_of(game_dir, *mods);
  return Installation{std::string(game_dir), std::move(*mods), std::move(env_hash)};
}

namespace {

ModNameMap mod_names(const Installation& inst) {
  ModNameMap out;
  // Two folders whose names read the same as text are one mod; the later name wins.
  for (const auto& m : inst.mods) out.insert_or_assign(m.name, display_name(m));
  return out;
}

}  // namespace

std::vector<Source> installation_sources(const Installation& inst) {
  std::vector<Source> out;
  out.reserve(inst.mods.size() + 1);
  out.push_back({"vanilla", "原版", base_game_dir(inst.game_dir), false});
  // Keyed like scan_mod_names, so the mods come in its order. Every folder is read through
  // its own path: a name that is not UTF-8 reads the same as text as another such name, yet
  // each folder is its own source with its own files.
  std::unordered_map<std::string, std::vector<const ModFolder*>> by_name;
  for (const auto& m : inst.mods) by_name[m.name].push_back(&m);
  for (const auto& [name, folders] : by_name)
    for (const ModFolder* m : folders) out.push_back({name, display_name(*m), m->path, true});
  return out;
}

std::string source_mod_dir(const Source& source) {
  // Replacement characters would name another folder: a path that is not text gives none.
  if (!source.is_mod || !is_valid_utf8(source.dir.native())) return std::string();
  return source.dir.native();
}

std::string sha256_hex(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0x0F]);
  }
  return out;
}

Result<std::string> compute_env_hash(std::string_view game_dir) {
  auto mods = list_mod_folders(game_dir);
  if (!mods) return fail(mods.error());
  return env_hash_of(game_dir, *mods);
}

Result<ModNameMap> scan_mod_names(std::string_view game_dir) {
  auto mods = list_mod_folders(game_dir);
  if (!mods) return fail(mods.error());
  return mod_names(Installation{std::string(game_dir), std::move(*mods), {}});
}

}  // namespace hullscope::common
