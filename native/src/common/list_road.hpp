#pragma once
// The one road of every kind of list (weapons, ships, fighter wings): from the cache alone
// at start-up, or from a game folder (scan every source, score, write the cache).
//
// A new kind plugs in with
//   - its records and list record, each with its json_form (record_json.hpp), which gives
//     the cache file's writer and reader;
//   - one constant ListKind<Item, List> describing it: its name (the list file and the
//     cache lines), where a source keeps its files and how to scan them, how to turn
//     the scanned items into the scored list, and the lines that differ between kinds;
//   - a load function that calls load_list(paths, kind, game_dir).
// The road itself opens the installation (listing "mods" once), visits the base game and
// then every mod, and keeps the order of all lines as a one-by-one scan would print them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_paths.hpp"
#include "common/error.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "common/installation.hpp"
#include "common/item_lookup.hpp"
#include "common/log.hpp"
#include "common/threads/parallel.hpp"

namespace hullscope::common {

// A line "<before><count><after>"; an empty `before` prints nothing.
struct CountLine {
  std::string_view before = {};
  std::string_view after = {};
};

// Whether a folder load may answer a cache written for that very folder (a kind that
// reuses its cache), or scans the files whatever the cache holds: the fingerprint sees mods
// added or removed, not a mod changed in place.
enum class FolderCache { Reuse, Rescan };

template <class Item, class List>
struct ListKind {
  // "weapons": the list file "weapons.json" and the kind in the cache lines.
  std::string_view name = {};
  // Start-up: printed after the cache check's own line when the cache cannot answer.
  std::string_view boot_miss = {};
  // Folder road, first line: <start_log_prefix><game folder>.
  std::string_view start_log_prefix = {};
  // Folder road: answer a cache written for this very folder and its mods, instead of
  // always scanning; printed on a miss, before the scan.
  bool reuse_cache = false;
  std::string_view cache_miss = {};
  // Folder road: a load of this kind is the player's choice of folder (weapons), recorded as
  // a choice under way when it begins, and standing once it answered until a newer one stands.
  // The loads of other kinds write only for the standing choice's folder.
  bool chooses_folder = false;
  // Where a source keeps the kind's files ("data/weapons"); a source without it gives no
  // items, and so does a mod whose folder lacks `mod_table` (when one is named).
  std::string_view folder = {};
  std::string_view mod_table = {};
  // Heads a source's own lines ("[ship][scan]"): the folder it reads, and after a scan the
  // number of items it gave, as "<count_noun>" (none without a noun); no tag, no lines.
  std::string_view source_tag = {};
  std::string_view count_noun = {};
  // A missing folder is told with "<source_tag>[warn] …"; otherwise it passes silently.
  bool warn_missing_folder = false;
  // One source's items from its folder, with the lines of the reading itself. The sources
  // of one load share `folders`.
  Result<std::vector<Item>> (*scan_source)(const Installation&, const Source&,
                                           const std::filesystem::path& folder,
                                           FolderIndex& folders) = nullptr;
  // A failing source fails the load with <scan_failed><game folder> (the cause hidden);
  // empty: with the source's own error.
  std::string_view scan_failed = {};
  CountLine scanned = {};  // after the scan, with the number of items
  // The scored list, one element per item in order. Reads its configuration files from
  // the paths it is given.
  List (*score)(const AppPaths&, std::vector<Item>) = nullptr;
  CountLine written = {};  // after the cache write, with the number of items
};

namespace road_detail {

inline void log_count(const CountLine& line, size_t n) {
  if (!line.before.empty())
    log_line(std::string(line.before) + std::to_string(n) + std::string(line.after));
}

// One source's items with its lines: the folder check, the folder read, the scan, the count.
template <class Item, class List>
Result<std::vector<Item>> scan_source(const ListKind<Item, List>& kind, const Installation& inst,
                                      const Source& s, FolderIndex& folders) {
  const std::filesystem::path dir = s.dir / kind.folder;
  const std::string tag(kind.source_tag);
  if (!path_exists(dir)) {
    if (kind.warn_missing_folder) {
      const std::string noun(kind.name);
      log_line(s.is_mod ? tag + "[warn] mod 缺少 " + noun + " 目录: " + path_text(dir) + " → 跳过"
                        : tag + "[warn] 未发现 vanilla " + noun + " 目录: " + path_text(dir));
    }
    return std::vector<Item>{};
  }
  if (s.is_mod && !kind.mod_table.empty() && !path_exists(dir / kind.mod_table))
    return std::vector<Item>{};
  if (!tag.empty())
    log_line(s.is_mod ? tag + " 处理 mod=" + s.name + "(" + s.display + ") 目录: " + path_text(dir)
                      : tag + " 处理 vanilla: " + path_text(dir));
  auto items = kind.scan_source(inst, s, dir, folders);
  if (items && !tag.empty() && !kind.count_noun.empty()) {
    const std::string n = std::to_string(items->size()) + " " + std::string(kind.count_noun);
    log_line(s.is_mod ? tag + "   mod " + s.name + ": " + n : tag + " vanilla: " + n);
  }
  return items;
}

// Every source's items, the base game first. Sources are independent, so they are read
// side by side; their lines are printed and their items joined in source order, and the
// first failing source ends the scan, as a one-by-one scan would.
template <class Item, class List>
Result<std::vector<Item>> scan_sources(const ListKind<Item, List>& kind, const Installation& inst) {
  std::vector<Source> sources = installation_sources(inst);
  std::vector<Result<std::vector<Item>>> scans(sources.size());
  FolderIndex folders;
  auto lines = parallel_for_captured(sources.size(), 1, [&](size_t i) {
    scans[i] = scan_source(kind, inst, sources[i], folders);
  });
  std::vector<Item> all;
  for (size_t i = 0; i < sources.size(); ++i) {
    log_raw(lines[i]);
    if (!scans[i]) {
      if (kind.scan_failed.empty()) return fail(scans[i].error());
      return fail_wrapping(std::string(kind.scan_failed) + inst.game_dir, scans[i].error());
    }
    std::move(scans[i]->begin(), scans[i]->end(), std::back_inserter(all));
  }
  log_count(kind.scanned, all.size());
  return all;
}

}  // namespace road_detail

// From the cache alone; no usable cache is the error "NEED_GAME_DIR".
template <class Item, class List>
Result<List> load_list_on_boot(const AppPaths& paths, const ListKind<Item, List>& kind) {
  auto cached = load_list_cache<List>(paths, kind.name);
  if (!cached) return fail(cached.error());
  if (*cached) return std::move(**cached);
  if (!kind.boot_miss.empty()) log_line(kind.boot_miss);
  return fail("NEED_GAME_DIR");
}

// For a game folder, used exactly as given.
template <class Item, class List>
Result<List> load_list_from_dir(const AppPaths& paths, const ListKind<Item, List>& kind,
                                const std::string& game_dir,
                                FolderCache cache = FolderCache::Reuse) {
  // A folder that is no game folder is no choice: the page stays on the folder it shows.
  const bool choice = kind.chooses_folder && check_game_folder(game_dir).has_value();
  const auto taken = take_load_turn(paths, choice ? &game_dir : nullptr);
  if (!kind.start_log_prefix.empty()) log_line(std::string(kind.start_log_prefix) + game_dir);
  const LoadTurn* turn = taken && taken->turn ? &*taken->turn : nullptr;
  // Every way out but an answer withdraws the choice.
  ChoiceGuard guard(paths, turn);
  auto inst = open_installation(game_dir);
  // A folder that is no game folder is named first, as before any cache call.
  if (!inst) return fail(inst.error());
  if (!taken) return fail(taken.error());
  load_began(kind.name, game_dir);
  if (kind.reuse_cache && cache == FolderCache::Reuse) {
    // Without a turn (a full disk, a data folder this program may not write) the cache still
    // answers: that needs no write.
    auto cached = check_list_cache<List>(paths, kind.name,
                                         folder_cache_check(game_dir, inst->env_hash), turn);
    if (!cached) return fail(cached.error());
    if (*cached) {
      if (!turn) log_choice_unrecorded(taken->unrecorded);
      guard.answered();
      return std::move(**cached);
    }
    log_line(kind.cache_miss);
  }
  if (!turn) return fail(taken->unrecorded);
  auto items = road_detail::scan_sources(kind, *inst);
  if (!items) return fail(items.error());
  const size_t count = items->size();
  List list = kind.score(paths, std::move(*items));
  CacheMeta meta{game_dir, std::move(inst->env_hash), unix_now()};
  auto w = write_list_cache(paths, kind.name, meta, list, *turn);
  if (!w) return fail(w.error());
  guard.answered();
  if (*w == CacheWrite::written) road_detail::log_count(kind.written, count);
  return list;
}

// The one entry of a kind's commands: without a folder from the cache alone, else for the
// folder. The error is its outermost message only.
template <class Item, class List>
Result<List> load_list(const AppPaths& paths, const ListKind<Item, List>& kind,
                       const std::optional<std::string>& game_dir,
                       FolderCache cache = FolderCache::Reuse) {
  auto result =
      game_dir ? load_list_from_dir(paths, kind, *game_dir, cache) : load_list_on_boot(paths, kind);
  if (!result) return fail(result.error().message);
  return result;
}

}  // namespace hullscope::common
