// The road from a game folder (or from the cache alone) to the scored weapons list.
#include <chrono>

#include "common/cache_store.hpp"
#include "common/fs.hpp"
#include "common/game_dir.hpp"
#include "common/log.hpp"
#include "common/parallel.hpp"
#include "weapon/data_loader.hpp"
#include "weapon/scoring/mod.hpp"

namespace hullscope::weapon {
namespace {

using common::fail;
using common::fail_wrapping;
using common::Result;
namespace fs = std::filesystem;

// Reading and writing the cache must use the same kind, or a written list would not be found
// again.
constexpr std::string_view kKind = "weapons";

// Whole seconds since the Unix epoch, stored in the cache meta.
int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One source's share of a scan: its weapons, or why it failed, and what it printed.
struct SourceScan {
  fs::path dir;
  std::string source;
  std::string display;
  bool is_mod = false;
  // Starts as an empty success, so a source whose folder is missing adds no weapons and does not
  // fail the scan.
  Result<std::vector<Weapon>> weapons = std::vector<Weapon>{};
};

// Runs on a worker thread and changes only its own SourceScan, so the sources need no lock between
// them.
void scan_source(SourceScan& s) {
  if (!common::path_exists(s.dir)) {
    common::log_line(s.is_mod ? "[scan][warn] mod 缺少 weapons 目录: " + common::path_text(s.dir) +
                                    " → 跳过"
                              : "[scan][warn] 未发现 vanilla weapons 目录: " +
                                    common::path_text(s.dir));
    return;
  }
  common::log_line(s.is_mod ? "[scan] 处理 mod=" + s.source + "(" + s.display + ") 目录: " +
                                  common::path_text(s.dir)
                            : "[scan] 处理 vanilla: " + common::path_text(s.dir));
  s.weapons = scan_weapon_dir(s.dir, s.source, s.display);
}

// Every source's weapons, the base game first; any failure is "扫描游戏目录失败: <dir>".
Result<std::vector<Weapon>> scan_all_sources(const std::string& game_dir) {
  // The message names the game folder as a whole; which source failed is left to the wrapped
  // cause.
  auto scan_failed = [&](common::Error cause) {
    return fail_wrapping("扫描游戏目录失败: " + game_dir, std::move(cause));
  };
  auto mods = common::scan_mod_names(game_dir);
  if (!mods) return scan_failed(mods.error());

  fs::path root(game_dir);
  // Filled completely before the threads start, because they hold references to its elements and
  // growth could move them.
  std::vector<SourceScan> sources;
  sources.push_back({root / "voidfarer-core" / "data" / "weapons", "vanilla", "原版", false});
  for (const auto& [name, display] : *mods)
    sources.push_back({root / "mods" / name / "data" / "weapons", name, display, true});
  // Sources are independent, so they are read on several threads; their lines are printed
  // and their weapons joined in source order, as a one-by-one scan would.
  auto lines = common::parallel_for_captured(sources.size(), 1,
                                             [&](size_t i) { scan_source(sources[i]); });
  std::vector<Weapon> all;
  for (size_t i = 0; i < sources.size(); ++i) {
    auto& s = sources[i];
    // Printed before the failure test, so a failing source still shows its lines. Results are
    // taken in source order, so with two failures the earlier source's error is reported,
    // whichever thread ended first.
    common::log_raw(lines[i]);
    if (!s.weapons) return scan_failed(s.weapons.error());
    std::move(s.weapons->begin(), s.weapons->end(), std::back_inserter(all));
  }
  common::log_line("[scan] 完成，保留 " + std::to_string(all.size()) + " 项");
  return all;
}

}  // namespace

// There are three outcomes: a list on a hit, an empty optional when the cache is missing,
// unreadable or made for something else, and an error only when the cache paths cannot be worked
// out. A damaged cache thus leads to a scan and not to a failed load.
Result<std::optional<WeaponsPayload>> load_list_cache_for_dir(const std::string& game_dir,
                                                              const std::string& env_hash) {
  using None = std::optional<WeaponsPayload>;
  auto paths = common::cache_detail::paths_for(kKind);
  if (!paths) return fail(paths.error());
  std::string meta_text = common::path_text(paths->meta);
  std::string data_text = common::path_text(paths->data);
  if (!common::path_exists(paths->meta) || !common::path_exists(paths->data)) {
    common::log_line("[cache] 缓存不存在: meta:" + meta_text + " data:" + data_text);
    return None{};
  }
  common::log_line("[cache] 尝试读取缓存: " + data_text);
  auto raw_meta = common::read_text_file(paths->meta);
  if (!raw_meta) {
    common::log_line("[cache][warn] 读取 meta 失败: " + meta_text + " → " +
                     raw_meta.error().message);
    return None{};
  }
  auto meta = common::parse_cache_meta(*raw_meta);
  if (!meta) {
    common::log_line("[cache][warn] 解析 meta 失败: " + meta_text + " → " +
                     meta.error().message);
    return None{};
  }
  // The folder is compared as text, so "/game" and "/game/" do not match. The test comes before
  // the data file is read, which spares parsing a list that would be dropped.
  if (meta->game_dir != game_dir || meta->env_hash != env_hash) {
    common::log_line("[cache] 环境不匹配 → 忽略缓存");
    return None{};
  }
  auto text = common::read_text_file(paths->data);
  if (!text) {
    common::log_line("[cache][warn] 读取 " + std::string(kKind) + ".json 失败: " + data_text +
                     " → " + text.error().message);
    return None{};
  }
  auto list = deserialize_weapons_payload(*text);
  if (!list) {
    common::log_line("[cache][warn] 解析 " + std::string(kKind) + ".json 失败: " + data_text +
                     " → " + list.error().message);
    // Only text that was read but does not parse is handed to the backup, before the caller goes
    // on to scan and write a new cache.
    common::cache_detail::write_backup(paths->data, *text);
    return None{};
  }
  common::log_line("[cache] 命中缓存（" + std::string(kKind) + "）");
  return None{std::move(*list)};
}

// No folder is known at this point, so the cache is asked for by kind alone, with no folder or
// hash to match.
Result<WeaponsPayload> load_weapons_on_boot() {
  auto cached = common::load_list_cache<WeaponsPayload>(kKind);
  if (!cached) return fail(cached.error());
  if (*cached) return std::move(**cached);
  common::log_line("[load] 启动时缓存不可用 → 需要选择目录");
  return fail("NEED_GAME_DIR");
}

Result<WeaponsPayload> load_weapons_from_dir(const std::string& game_dir) {
  common::log_line("[load] 开始加载: game_dir=" + game_dir);
  // Needed twice: to judge the cache now and to label the new one after a scan.
  auto env_hash = common::compute_env_hash(game_dir);
  if (!env_hash) return fail(env_hash.error());

  auto cached = load_list_cache_for_dir(game_dir, *env_hash);
  if (!cached) return fail(cached.error());
  if (*cached) return std::move(**cached);
  common::log_line("[load] 缓存不可用 → 扫描磁盘…");

  auto weapons = scan_all_sources(game_dir);
  if (!weapons) return fail(weapons.error());
  // Scored before the write, so the cache holds the scores and a later hit returns without scoring
  // again.
  WeaponsPayload payload{score_weapons(std::move(*weapons))};

  // The hash dates from before the scan. It can be moved from here because nothing reads it
  // afterwards.
  common::CacheMeta meta{game_dir, std::move(*env_hash), unix_now()};
  // A cache that cannot be written fails the load, even though the weapons were scanned and
  // scored.
  if (auto w = common::write_list_cache(kKind, meta, payload); !w) return fail(w.error());
  return payload;
}

Result<WeaponsPayload> load_weapon_list(const std::optional<std::string>& game_dir) {
  // Only an absent folder selects the cache-only path; an empty string still counts as a folder.
  auto result = game_dir ? load_weapons_from_dir(*game_dir) : load_weapons_on_boot();
  // Only the outermost message crosses into the command's answer.
  if (!result) return fail(result.error().message);
  return result;
}

}  // namespace hullscope::weapon
