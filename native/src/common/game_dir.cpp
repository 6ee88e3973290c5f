#include "common/game_dir.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/json_parser.hpp"
#include "common/text.hpp"

namespace hullscope::common {
namespace {

namespace fs = std::filesystem;

struct ModFolder {
  fs::path path;     // the real entry path, bytes as the file system gave them
  std::string name;  // the folder name as text (non-UTF-8 bytes as U+FFFD)
};

// The mod folders of game_dir/mods in listing order: real folders only, a link to one
// does not count. Any listing error fails the whole listing with the OS text.
Result<std::vector<ModFolder>> list_mod_folders(std::string_view game_dir) {
  fs::path mods = fs::path(std::string(game_dir)) / "mods";
  std::error_code ec;
  fs::directory_iterator it(mods, ec);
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

}  // namespace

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
  std::vector<std::string> names;
  names.reserve(mods->size());
  for (auto& m : *mods) names.push_back(std::move(m.name));
  // std::string compares as unsigned bytes, i.e. by UTF-8 code units.
  std::stable_sort(names.begin(), names.end());
  std::string text(game_dir);
  text.push_back('|');
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.push_back('|');
    text += names[i];
  }
  return sha256_hex(text);
}

Result<ModNameMap> scan_mod_names(std::string_view game_dir) {
  auto mods = list_mod_folders(game_dir);
  if (!mods) return fail(mods.error());
  ModNameMap out;
  for (auto& m : *mods) {
    std::string display = m.name;
    if (auto doc = read_json_lenient(m.path / "mod_info.json")) {
      auto it = doc->is_object() ? doc->find("name") : doc->end();
      if (it != doc->end() && it->is_string()) display = it->get<std::string>();
    }
    out.insert_or_assign(std::move(m.name), std::move(display));
  }
  return out;
}

}  // namespace hullscope::common
