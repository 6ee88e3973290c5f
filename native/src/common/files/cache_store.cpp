#include "common/files/cache_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "common/files/file_set.hpp"
#include "common/installation.hpp"
#include "common/json/json_writer.hpp"

namespace hullscope::common {
namespace {

Result<fs::path> cache_dir(const AppPaths& paths) {
  auto base = app_data_dir(paths);
  if (!base) return base;
  return *base / "cache";
}

// Whether an entry of the cache folder is the meta file or a list, which keep a cache in use:
// every ".json" file but the turns record. A folder there is none (it cannot be read as one
// and cannot be removed as a file); nor are backups and temporaries.
bool meta_or_list(const fs::directory_entry& entry, const fs::path& turns_file) {
  const fs::path& p = entry.path();
  std::error_code ec;
  return p.extension() == ".json" && p != turns_file &&
         entry.symlink_status(ec).type() != fs::file_type::directory;
}

// Every entry of the cache folder. A listing that fails or stops part way fails, naming the
// folder: what it did not see may be a list of another installation, or the meta file.
Result<std::vector<fs::directory_entry>> list_cache_folder(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return fail("无法列出缓存目录：" + path_text(dir) + "：" + ec.message());
  return entries;
}

// Every list file of the cache folder but the one being written.
Result<std::vector<fs::path>> other_lists(const fs::path& dir, const cache_detail::Paths& own) {
  auto entries = list_cache_folder(dir);
  if (!entries) return fail(entries.error());
  const fs::path turns_file = turn_files(dir).turns;
  std::vector<fs::path> out;
  for (const auto& e : *entries) {
    const fs::path& p = e.path();
    if (meta_or_list(e, turns_file) && p.filename() != own.meta.filename() &&
        p.filename() != own.data.filename())
      out.push_back(p);
  }
  return out;
}

// The failure of a cache file that cannot be written, replaced or removed.
std::string cache_write_failure(const fs::path& file, std::string_view why) {
  return "无法写入缓存：" + path_text(file) + "：" + std::string(why);
}

}  // namespace

Result<fs::path> app_data_dir(const AppPaths& paths) {
  if (!paths.data_dir) return fail("无法定位本地数据目录");
  std::error_code ec;
  fs::create_directories(*paths.data_dir, ec);
  if (ec) return fail(ec.message());
  return *paths.data_dir;
}

Result<fs::path> cache_meta_path(const AppPaths& paths) {
  auto dir = cache_dir(paths);
  if (!dir) return dir;
  return *dir / "meta.json";
}

Result<fs::path> cache_data_path(const AppPaths& paths, std::string_view kind) {
  auto dir = cache_dir(paths);
  if (!dir) return dir;
  return *dir / (std::string(kind) + ".json");
}

std::string cache_meta_pretty_json(const CacheMeta& meta) { return pretty_record_text(meta); }

Result<CacheMeta> parse_cache_meta(std::string_view text) {
  return read_record_text<CacheMeta>(text);
}

Result<JsonDocument> read_cached_meta(const AppPaths& paths) {
  auto meta = cache_meta_path(paths);
  if (!meta) return fail(meta.error());
  auto lock = cache_detail::lock_for_reading(paths);
  if (!lock) return fail(lock.error());
  if (!path_exists(*meta)) return JsonDocument{{"exists", false}};
  auto text = read_text_file(*meta, kOwnFileCap);
  if (!text) return fail_wrapping("读取缓存元信息失败: " + path_text(*meta), text.error());
  auto doc = parse_json_strict(*text);
  if (!doc) return fail("解析缓存元信息 JSON 失败: " + path_text(*meta));
  return std::move(*doc);
}

namespace {

// Removes the entries of the cache folder, each on its own so that one that cannot go leaves
// the others removable; none listed: what stands in the folder's place (a link, a file) goes
// itself. Answers what stayed of the files that keep a cache in use, each as "<path>：<why>".
std::vector<std::string> empty_cache_folder(
    const fs::path& dir, std::optional<std::vector<fs::directory_entry>> listed) {
  std::error_code ec;
  if (!listed) {
    fs::remove_all(dir, ec);
    return {};
  }
  const fs::path turns_file = turn_files(dir).turns;
  std::vector<fs::directory_entry> entries = std::move(*listed);
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> stayed;
  for (const auto& e : entries) {
    std::error_code removed;
    if (e.symlink_status(removed).type() == fs::file_type::directory)
      fs::remove_all(e.path(), removed);
    else if (::unlink(e.path().c_str()) != 0 && errno != ENOENT)
      removed = std::error_code(errno, std::generic_category());
    if (removed && meta_or_list(e, turns_file))
      stayed.push_back(path_text(e.path()) + "：" + removed.message());
  }
  ::rmdir(dir.c_str());  // made again by the caller
  return stayed;
}

}  // namespace

Result<void> clear_cache_dir(const AppPaths& paths) {
  auto dir = cache_dir(paths);
  if (!dir) return fail(dir.error());
  auto lock = CacheLock::take(*dir, CacheLock::Mode::alone, CacheLock::call_deadline());
  if (!lock) return fail(lock.error());
  // Listed before the clearing counts: one that cannot be listed changes nothing.
  std::optional<std::vector<fs::directory_entry>> entries;
  std::error_code ec;
  if (fs::symlink_status(*dir, ec).type() == fs::file_type::directory) {
    auto listed = list_cache_folder(*dir);
    if (!listed) return fail(listed.error());
    entries = std::move(*listed);
  }
  if (auto turn = take_turn(turn_files(*dir), {.clearing = true}); !turn) return fail(turn.error());
  const std::vector<std::string> stayed = empty_cache_folder(*dir, std::move(entries));
  fs::create_directories(*dir, ec);
  if (!stayed.empty()) {
    std::string text = "未能删除缓存文件：";
    for (size_t i = 0; i < stayed.size(); ++i) text += (i ? "，" : "") + stayed[i];
    return fail(std::move(text));
  }
  if (ec) return fail(ec.message());
  log_line("[cache] 已清理缓存目录: " + path_text(*dir));
  return {};
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {
using FolderHook = std::function<void(std::string_view, const std::string&)>;
FolderHook& load_start_hook() {
  static FolderHook hook;
  return hook;
}
FolderHook& stored_folder_check_hook() {
  static FolderHook hook;
  return hook;
}
std::function<void(const std::string&)>& stored_folder_listing_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

void set_load_start_hook_for_testing(
    std::function<void(std::string_view kind, const std::string& game_dir)> hook) {
  load_start_hook() = std::move(hook);
}

void set_stored_folder_check_hook_for_testing(
    std::function<void(std::string_view kind, const std::string& game_dir)> hook) {
  stored_folder_check_hook() = std::move(hook);
}

void set_stored_folder_listing_hook_for_testing(
    std::function<void(const std::string& game_dir)> hook) {
  stored_folder_listing_hook() = std::move(hook);
}

Result<TakenTurn> take_load_turn(const AppPaths& paths, const std::string* choice) {
  auto dir = cache_dir(paths);
  if (!dir) return fail(dir.error());
  auto lock = CacheLock::take(*dir, CacheLock::Mode::alone, CacheLock::call_deadline());
  // A busy cache fails the load at once, as every cache call; a lock file that cannot serve
  // (a read-only data folder) only keeps this load from writing.
  if (!lock && cache_busy(lock.error())) return fail(lock.error());
  if (!lock) return TakenTurn{std::nullopt, lock.error().message};
  // A replace a killed run committed holds turns the counter must stay above.
  if (replace_interrupted(*dir)) finish_interrupted_replace(*dir);
  auto turn = take_turn(turn_files(*dir), {.choice = choice});
  if (!turn) return TakenTurn{std::nullopt, turn.error().message};
  return TakenTurn{LoadTurn{*turn, choice != nullptr}, {}};
}

void log_choice_unrecorded(std::string_view why) {
  log_line("[cache][warn] 无法记录本次选择，仍使用缓存：" + std::string(why));
}

ChoiceGuard::~ChoiceGuard() {
  if (!turn_) return;
  try {
    auto dir = cache_dir(paths_);
    if (!dir) return;
    auto lock = CacheLock::take(*dir, CacheLock::Mode::alone, CacheLock::call_deadline());
    Result<void> withdrawn = lock ? withdraw_choice(turn_files(*dir), turn_) : fail(lock.error());
    // Left recorded, the choice still counts until its program ends.
    if (!withdrawn) log_line("[cache][warn] 无法撤回本次选择：" + withdrawn.error().message);
  } catch (...) {
  }
}

void load_began(std::string_view kind, const std::string& game_dir) {
  if (const auto& hook = load_start_hook()) hook(kind, game_dir);
}

CacheCheck boot_cache_check() {
  return CacheCheck{
      .missing = "[cache] 启动校验：缓存文件不存在 meta:",
      .trying = "",
      .faults = "[cache][boot] ",
      .belongs = [](const CacheMeta& meta) -> Result<bool> {
        // A stored folder that is gone (moved, deleted, unmounted) or no longer a game folder
        // is named, so that the player can choose it again: its shape is looked at after its
        // mods, so that one gone while they were listed is named too. Any other failure to list
        // its mods comes back as it is.
        if (const auto& hook = stored_folder_listing_hook()) hook(meta.game_dir);
        auto fresh = compute_env_hash(meta.game_dir);
        if (auto shape = check_game_folder(meta.game_dir); !shape) return fail(shape.error());
        if (!fresh) return fail(fresh.error());
        if (*fresh == meta.env_hash) return true;
        log_line("[cache][boot] 环境已变化（mods/目录变动）→ 忽略缓存\n  meta.env_hash=" +
                 meta.env_hash + "\n  curr.env_hash=" + *fresh);
        return false;
      },
      .reads_game_folder = true,
      .hit =
          [](std::string_view kind, const CacheMeta& meta) {
            return "[cache][boot] 直接使用有效缓存（" + std::string(kind) + "，目录：" +
                   meta.game_dir + "）";
          },
  };
}

CacheCheck folder_cache_check(std::string game_dir, std::string env_hash) {
  return CacheCheck{
      .missing = "[cache] 缓存不存在: meta:",
      .trying = "[cache] 尝试读取缓存: ",
      .faults = "[cache][warn] ",
      .belongs = [game_dir = std::move(game_dir),
                  env_hash = std::move(env_hash)](const CacheMeta& meta) -> Result<bool> {
        if (meta.game_dir == game_dir && meta.env_hash == env_hash) return true;
        log_line("[cache] 环境不匹配 → 忽略缓存");
        return false;
      },
      .hit = [](std::string_view kind,
                const CacheMeta&) { return "[cache] 命中缓存（" + std::string(kind) + "）"; },
  };
}

namespace cache_detail {

Result<Paths> paths_for(const AppPaths& paths, std::string_view kind) {
  auto meta = cache_meta_path(paths);
  if (!meta) return fail(meta.error());
  auto data = cache_data_path(paths, kind);
  if (!data) return fail(data.error());
  return Paths{std::move(*meta), std::move(*data), std::string(kind)};
}

// Written from the bytes that failed, by rename like every other file of the store, so two
// checks meeting the same bad file never leave a torn backup. A failed copy is ignored.
void back_up_list(const fs::path& list, std::string_view bytes) {
  (void)write_backup_of(list, bytes);
}

Result<CacheLock> lock_for_reading(const AppPaths& paths, bool always_alone) {
  const auto deadline = CacheLock::call_deadline();
  auto dir = cache_dir(paths);
  if (!dir) return CacheLock::take({}, CacheLock::Mode::shared, deadline);
  if (!always_alone) {
    auto shared = CacheLock::take(*dir, CacheLock::Mode::shared, deadline);
    if (!shared || !replace_interrupted(*dir)) return shared;
  }
  // A replace that a killed run committed but did not finish is carried out before anyone
  // reads the pair; the reading follows under the same lock, before another write can start.
  auto alone = CacheLock::take(*dir, CacheLock::Mode::alone, deadline);
  if (alone && replace_interrupted(*dir)) finish_interrupted_replace(*dir);
  return alone;
}

namespace {

// The steps of a check up to the meta record, under the lock: both files there, the record read
// and parsed. None: no usable cache, the reason logged. `trying`: its line is printed.
std::optional<CacheMeta> read_stored_meta(const Paths& files, const CacheCheck& check,
                                          bool trying) {
  const std::string meta_text = path_text(files.meta);
  if (!path_exists(files.meta) || !path_exists(files.data)) {
    log_line(std::string(check.missing) + meta_text + " data:" + path_text(files.data));
    return std::nullopt;
  }
  if (trying && !check.trying.empty()) log_line(std::string(check.trying) + path_text(files.data));
  const std::string faults(check.faults);
  auto raw_meta = read_text_file(files.meta, kOwnFileCap);
  if (!raw_meta) {
    log_line(faults + "读取 meta 失败: " + meta_text + " → " + raw_meta.error().message);
    return std::nullopt;
  }
  auto meta = parse_cache_meta(*raw_meta);
  if (!meta) {
    log_line(faults + "解析 meta 失败: " + meta_text + " → " + meta.error().message);
    return std::nullopt;
  }
  return std::move(*meta);
}

}  // namespace

Result<std::optional<CheckedList>> read_checked_list(const AppPaths& paths, std::string_view kind,
                                                     const CacheCheck& check, bool always_alone) {
  using None = std::optional<CheckedList>;
  // The installation whose game folder was found as its record says, outside the lock; and the
  // last one whose folder was not, with that verdict (an error, or no usable cache). A verdict
  // against a folder stands only when the meta still names that installation at the next look:
  // meanwhile another program may have written another folder's lists, or cleared the cache. A
  // round that prints a line before the folder check ends the check (the trying line, printed
  // once, aside), so a round after a change never prints a line of an earlier one again.
  std::optional<CacheMeta> folder_checked;
  struct Refused {
    CacheMeta meta;
    Result<bool> verdict;
  };
  std::optional<Refused> refused;
  for (bool first = true;; first = false) {
    auto lock = lock_for_reading(paths, always_alone);
    if (!lock) return fail(lock.error());
    auto files = paths_for(paths, kind);
    if (!files) return fail(files.error());
    std::optional<CacheMeta> meta = read_stored_meta(*files, check, first);
    if (!meta) return None{};
    if (refused && same_installation(refused->meta, *meta)) {
      if (!refused->verdict) return fail(refused->verdict.error());
      return None{};
    }
    if (!folder_checked || !same_installation(*folder_checked, *meta)) {
      if (!check.reads_game_folder) {
        auto belongs = check.belongs(*meta);
        if (!belongs) return fail(belongs.error());
        if (!*belongs) return None{};
      } else {
        { const CacheLock released = std::move(*lock); }
        if (const auto& hook = stored_folder_check_hook()) hook(kind, meta->game_dir);
        auto belongs = check.belongs(*meta);
        if (belongs && *belongs)
          folder_checked = std::move(meta);
        else
          refused = Refused{std::move(*meta), std::move(belongs)};
        continue;
      }
    }
    const std::string data_text = path_text(files->data);
    auto text = read_text_file(files->data, kCacheListCap);
    if (!text) {
      log_line(std::string(check.faults) + "读取 " + std::string(kind) +
               ".json 失败: " + data_text + " → " + text.error().message);
      // Bytes that are there but not UTF-8 are a list that fails to parse like any other:
      // they are kept in the backup before a later write replaces them.
      if (auto bytes = read_file_bytes(files->data, kCacheListCap))
        back_up_list(files->data, *bytes);
      return None{};
    }
    return None{CheckedList{std::move(*lock),
                            StoredList{std::move(*files), std::move(*text), std::move(*meta)}}};
  }
}

void list_unreadable(std::string_view kind, const CacheCheck& check, const StoredList& stored,
                     const Error& e) {
  log_line(std::string(check.faults) + "解析 " + std::string(kind) +
           ".json 失败: " + path_text(stored.paths.data) + " → " + e.message);
  back_up_list(stored.paths.data, stored.text);
}

Result<void> record_choice(const Paths& paths, const CacheMeta& stored, const LoadTurn& turn) {
  const TurnFiles files = turn_files(paths.meta.parent_path());
  Result<void> recorded;
  if (auto turns = read_cache_turns(files, stored); !turns) {
    recorded = fail(turns.error());
  } else if (turns->chosen < turn.turn) {
    turns->chosen = turn.turn;
    if (auto w = write_file_with_parent(files.turns, cache_turns_text(*turns)); !w)
      recorded = fail(turn_file_failure(files.turns, w.error().message));
  }
  // The choice has answered whether or not the cache's record of it could be written.
  if (turn.choice) {
    if (auto settled = settle_choice(files, turn.turn); !settled && recorded) recorded = settled;
  }
  return recorded;
}

namespace {

// A choice whose write landed or gave way has answered. The write stands whatever this says.
void settle_after_write(const TurnFiles& files, const LoadTurn& turn) {
  if (!turn.choice) return;
  if (auto settled = settle_choice(files, turn.turn); !settled)
    log_line("[cache][warn] 无法记录本次选择：" + settled.error().message);
}

}  // namespace

Result<CacheWrite> write_pair(const Paths& paths, const CacheMeta& meta, std::string_view list_text,
                              const LoadTurn* turn) {
  const std::string meta_text = cache_meta_pretty_json(meta);
  const fs::path dir = paths.meta.parent_path();
  const TurnFiles turn_paths = turn_files(dir);
  {
    auto lock = CacheLock::take(dir, CacheLock::Mode::alone, CacheLock::call_deadline());
    if (!lock) return fail(lock.error());
    // First what a killed run committed: its replace completed, so the meta file is the last one.
    if (replace_interrupted(dir)) finish_interrupted_replace(dir);
    const std::optional<CacheMeta> stored = read_record_file<CacheMeta>(paths.meta);
    std::string turns_text;
    if (turn) {
      auto turns = read_cache_turns(turn_paths, stored);
      if (!turns) return fail(turns.error());
      auto counter = read_turn_counter(turn_paths);
      if (!counter) return fail(counter.error());
      if (auto why = write_gives_way(stored, *turns, *counter, meta, paths.kind, turn->turn,
                                     turn->choice)) {
        log_line("[cache] 跳过写入：" + *why);
        settle_after_write(turn_paths, *turn);
        return CacheWrite::skipped;
      }
      turns_text = cache_turns_text(
          turns_after_write(stored, *turns, *counter, meta, paths.kind, turn->turn, turn->choice));
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(cache_write_failure(dir, ec.message()));
    remove_stale_temporaries(dir);
    // Lists of another installation would be answered beside this meta record; they go with
    // the same commit, to be scanned again when next asked for.
    std::vector<fs::path> others;
    if (!stored || !same_installation(*stored, meta)) {
      auto listed = other_lists(dir, paths);
      if (!listed) return fail(listed.error());
      others = std::move(*listed);
    }
    std::vector<FileWrite> files{{paths.meta, meta_text}, {paths.data, list_text}};
    if (turn) files.push_back({turn_paths.turns, turns_text});
    const auto failure = [&](const fs::path& file, std::string_view why) {
      return file == turn_paths.turns ? turn_file_failure(file, why)
                                      : cache_write_failure(file, why);
    };
    if (auto w = replace_files_together(dir, files, others, failure); !w) return fail(w.error());
    if (turn) settle_after_write(turn_paths, *turn);
  }
  log_line("[cache] 写入完成: meta=" + path_text(paths.meta) + ", data=" + path_text(paths.data));
  return CacheWrite::written;
}

}  // namespace cache_detail
}  // namespace hullscope::common
