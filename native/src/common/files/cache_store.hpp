#pragma once
// The on-disk cache of the three lists: one meta record shared by all kinds and one list
// file per kind ("weapons", "ships", "fighters") under the data folder's "cache". Nothing is
// kept in memory between calls. The cache holds the lists of one installation (game folder
// and fingerprint), the one its meta record names: a write for another one removes the other
// kinds' lists. A write replaces the meta file and the list file as one, the removals
// included (file_set.hpp), so a failed, full or killed write leaves the previous pair. Checks
// share one lock that writes and clearing take alone, within the process and, through an
// advisory lock on the data folder's "cache.lock", between programs on the same data folder,
// so a check never meets a pair half-way through its replacement. A call that does not get
// the lock in time fails (cache_lock.hpp). No game folder is read under the lock: a drive that
// hangs would hold every other cache call with it.
//
// A folder load's write gives way to what came at a later turn (cache_turns.hpp): a cache
// written for a newer choice of another folder or of the same folder's other mods, a newer
// list of its own kind, a clearing, and a newer choice of another folder that answered; a
// newer choice still under way does not hold a choice's write back, but replaces it when it
// answers. A load that is no choice (ships, fighters) writes only for the folder of the
// standing choice (the newest under way whose program runs, else the newest that answered)
// when that is also the newest that answered. A failed load withdraws its choice, and one
// whose program ended before it answered no longer counts. So the cache holds the newest
// choice that answered: its lists are never replaced by a late answer of a load chosen
// before, nor by another folder's lists, and a choice that failed or was abandoned keeps
// nothing out; the order is kept on disk, so this holds between programs on one data folder
// as within one.
//
// A cache folder that cannot be listed is never taken as empty: the clearing and a write that
// must remove another installation's lists fail with "无法列出缓存目录：<folder>：<why>". A
// file of the cache that cannot be written, replaced or removed fails the write with
// "无法写入缓存：<path>：<why>" (a turn file: its own text, cache_turns.hpp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_paths.hpp"
#include "common/error.hpp"
#include "common/files/cache_lock.hpp"
#include "common/files/cache_turns.hpp"
#include "common/files/fs.hpp"
#include "common/json/json_parser.hpp"
#include "common/json/list_codec.hpp"
#include "common/json/record_json.hpp"
#include "common/log.hpp"

namespace hullscope::common {

struct CacheMeta {
  std::string game_dir;
  std::string env_hash;
  int64_t updated_at = 0;
};

constexpr auto json_form(std::type_identity<CacheMeta>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("game_dir", &CacheMeta::game_dir, kText),
      field("env_hash", &CacheMeta::env_hash, kText),
      field("updated_at", &CacheMeta::updated_at, kI64),
  };
  return record("struct CacheMeta", fields);
}

// The data folder, created when missing. None given: "无法定位本地数据目录"; not creatable:
// the OS text. Every operation below starts here, readers included.
Result<fs::path> app_data_dir(const AppPaths& paths);
// The data folder's "cache" joined with the file name; the cache folder is not created.
Result<fs::path> cache_meta_path(const AppPaths& paths);
Result<fs::path> cache_data_path(const AppPaths& paths, std::string_view kind);

// The meta file's text: pretty, members game_dir, env_hash, updated_at.
std::string cache_meta_pretty_json(const CacheMeta& meta);
// Strict: two strings and an i64 integer, object or array form, only white space after.
Result<CacheMeta> parse_cache_meta(std::string_view text);

// The meta file as a generic document, unvalidated; {"exists":false} when absent.
Result<JsonDocument> read_cached_meta(const AppPaths& paths);

// Removes the cache folder and creates it again empty; the clearing takes a turn first, so
// that no load begun before it writes afterwards. A folder that cannot be listed fails the
// clearing before its turn, and nothing changes. What cannot be removed is left; when that is
// the meta file or a list, which keep a cache in use, the clearing fails naming them (what
// went stays gone, and the clearing's turn stays recorded).
Result<void> clear_cache_dir(const AppPaths& paths);

// Whole seconds since 1970-01-01 UTC, the meta record's `updated_at`.
int64_t unix_now();

// The turn of a folder load, taken when it begins; `choice`: the load chose its folder and
// was recorded as a choice under way.
struct LoadTurn {
  int64_t turn = 0;
  bool choice = false;
};
struct TakenTurn {
  std::optional<LoadTurn> turn;
  // None taken: why, naming the file (the counter, or the lock file) that could not serve. A
  // load that needs no write still answers; one that must write fails with this.
  std::string unrecorded;
};
// Taken by a folder load before anything else; `choice`: the folder the load chooses, recorded
// with the turn as a choice under way of this program. Fails as a cache call does when there is no
// data folder or the lock is not had in time.
Result<TakenTurn> take_load_turn(const AppPaths& paths, const std::string* choice = nullptr);
// The line of a load answered from the cache whose choice could not be recorded.
void log_choice_unrecorded(std::string_view why);

// Held by a folder load from the moment it took its turn. A choice's load that ends without
// answering (any failure, an exception) withdraws its choice when this goes, so that the
// choice before it stands again; one that answered was settled by its write or its cache hit.
class ChoiceGuard {
 public:
  ChoiceGuard(const AppPaths& paths, const LoadTurn* turn)
      : paths_(paths), turn_(turn && turn->choice ? turn->turn : 0) {}
  ChoiceGuard(const ChoiceGuard&) = delete;
  ChoiceGuard& operator=(const ChoiceGuard&) = delete;
  ~ChoiceGuard();
  void answered() { turn_ = 0; }

 private:
  const AppPaths& paths_;
  int64_t turn_;  // 0: nothing to withdraw
};
// Test seam: called through load_began, so that a test can hold a load that has begun, as a
// slow installation would. Set before any load runs.
void set_load_start_hook_for_testing(
    std::function<void(std::string_view kind, const std::string& game_dir)> hook);
// Said by the folder road once a load has taken its turn and opened its installation.
void load_began(std::string_view kind, const std::string& game_dir);
// Test seam: called by a check that reads the stored game folder, once it has that folder and
// before it reads it, outside the lock, so that a test can play a drive that hangs. Set before
// any check runs.
void set_stored_folder_check_hook_for_testing(
    std::function<void(std::string_view kind, const std::string& game_dir)> hook);
// Test seam: called by the start-up check as it comes to list the stored folder's mods, so that
// a test can have the folder go away meanwhile.
void set_stored_folder_listing_hook_for_testing(
    std::function<void(const std::string& game_dir)> hook);

enum class CacheWrite { written, skipped };

// How one check of a kind's cache speaks and decides. The start-up check and the folder
// road's check walk the same steps (files present, meta read and parsed, meta belongs,
// list read and parsed, backup on a bad list) with lines of their own.
struct CacheCheck {
  std::string_view missing;  // + meta path + " data:" + list path, when a file is absent
  std::string_view trying;   // + list path, once both files exist; empty: no line
  std::string_view faults;   // tag of the read and parse failure lines ("[cache][boot] ")
  // Whether the stored meta record belongs to this load; a "no" logs its own lines. An
  // error ends the check with it.
  std::function<Result<bool>(const CacheMeta&)> belongs;
  // Whether `belongs` reads the game folder the record names. It then runs outside the lock,
  // so that a folder on a drive that hangs keeps no other cache call waiting, and the record is
  // read again under the lock before the list, or before a "no" or an error is answered: when it
  // names another installation by then, that one is checked in turn.
  bool reads_game_folder = false;
  std::function<std::string(std::string_view kind, const CacheMeta&)> hit;
};

// The start-up check: the stored folder's fingerprint must still be the stored one.
CacheCheck boot_cache_check();
// The folder road's check: the meta must name this very folder (byte for byte) with this
// fingerprint.
CacheCheck folder_cache_check(std::string game_dir, std::string env_hash);

namespace cache_detail {

struct Paths {
  fs::path meta;
  fs::path data;
  std::string kind;
};

struct StoredList {
  Paths paths;
  std::string text;  // the list file's whole text
  CacheMeta meta;
};

// A list read by a check, with the lock it was read under: held while the list is parsed and
// the choice recorded.
struct CheckedList {
  CacheLock lock;
  StoredList stored;
};

Result<Paths> paths_for(const AppPaths& paths, std::string_view kind);
// Held over a check's reading; a replace a killed run left half done is completed first (and
// the check then holds the lock alone). Fails when the lock is not had in time. `always_alone`:
// the lock is taken alone whatever the folder holds.
Result<CacheLock> lock_for_reading(const AppPaths& paths, bool always_alone = false);
// Every step of a check before the list is parsed. None: no usable cache, the reason
// already logged. An error: returned unchanged by the check.
Result<std::optional<CheckedList>> read_checked_list(const AppPaths& paths, std::string_view kind,
                                                     const CacheCheck& check, bool always_alone);
// Logs the parse failure and copies the list text to the backup beside it.
void list_unreadable(std::string_view kind, const CacheCheck& check, const StoredList& stored,
                     const Error& e);
// Records the load of `turn` as the newest choice of the installation the cache holds,
// `stored`, and settles its choice: its list was answered from the cache. Fails naming the
// turn file that could not serve.
Result<void> record_choice(const Paths& paths, const CacheMeta& stored, const LoadTurn& turn);
// The meta file and the list file replaced together (written in that order), then the
// "[cache]" line. When the meta file on disk does not name the same folder and fingerprint,
// the other list files go in the same commit. With `turn`, the cache's turns are replaced with
// them, and nothing is written when something of a later turn came meanwhile: one
// "[cache] 跳过写入：" line says what. Either way a choice's load then has answered, and its
// choice is settled under the same lock.
Result<CacheWrite> write_pair(const Paths& paths, const CacheMeta& meta, std::string_view list_text,
                              const LoadTurn* turn = nullptr);

}  // namespace cache_detail

// One check of a kind's cache: the stored list, none when it cannot be used (each reason
// logged), or an error (data folder, fingerprint of the stored game folder). With `choice`, a
// list answered is recorded as the newest choice of its installation, under the same lock; a
// record that cannot be written is logged, and the list still answered.
template <class List>
Result<std::optional<List>> check_list_cache(const AppPaths& paths, std::string_view kind,
                                             const CacheCheck& check,
                                             const LoadTurn* choice = nullptr) {
  auto checked = cache_detail::read_checked_list(paths, kind, check, choice != nullptr);
  if (!checked) return fail(checked.error());
  if (!*checked) return std::optional<List>{};
  const cache_detail::StoredList& stored = (*checked)->stored;
  auto list = ListCodec<List>::read(stored.text);
  if (!list) {
    cache_detail::list_unreadable(kind, check, stored, list.error());
    return std::optional<List>{};
  }
  log_line(check.hit(kind, stored.meta));
  if (choice) {
    if (auto r = cache_detail::record_choice(stored.paths, stored.meta, *choice); !r)
      log_choice_unrecorded(r.error().message);
  }
  return std::optional<List>(std::move(*list));
}

// The start-up check of one kind.
template <class List>
Result<std::optional<List>> load_list_cache(const AppPaths& paths, std::string_view kind) {
  return check_list_cache<List>(paths, kind, boot_cache_check());
}

// Stores one kind: the meta file and the list file, written in that order and replaced
// together (with the other kinds' lists removed when the meta names another installation),
// then the "[cache]" line; a failure names the file with the OS text and leaves the previous
// files.
template <class List>
Result<void> write_list_cache(const AppPaths& paths, std::string_view kind, const CacheMeta& meta,
                              const List& list) {
  auto files = cache_detail::paths_for(paths, kind);
  if (!files) return fail(files.error());
  auto w = cache_detail::write_pair(*files, meta, ListCodec<List>::pretty_json(list));
  if (!w) return fail(w.error());
  return {};
}

// The write at the end of the folder load of `turn`: as above, or skipped when something of a
// later turn came meanwhile.
template <class List>
Result<CacheWrite> write_list_cache(const AppPaths& paths, std::string_view kind,
                                    const CacheMeta& meta, const List& list, const LoadTurn& turn) {
  auto files = cache_detail::paths_for(paths, kind);
  if (!files) return fail(files.error());
  return cache_detail::write_pair(*files, meta, ListCodec<List>::pretty_json(list), &turn);
}

}  // namespace hullscope::common
