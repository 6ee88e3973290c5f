#include "common/files/cache_turns.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>

#include "common/files/cache_store.hpp"
#include "common/files/file_set.hpp"
#include "common/files/fs.hpp"
#include "common/log.hpp"

namespace hullscope::common {
namespace {

bool turn_in_range(int64_t turn) { return turn >= 0 && turn <= kMaxTurn; }

bool turns_in_range(const TurnCounter& c) {
  return turn_in_range(c.turn) && turn_in_range(c.cleared) && turn_in_range(c.chosen) &&
         std::all_of(c.pending.begin(), c.pending.end(),
                     [](const PendingChoice& p) { return turn_in_range(p.turn); });
}

bool turns_in_range(const CacheTurns& t) {
  return turn_in_range(t.chosen) &&
         std::all_of(t.lists.begin(), t.lists.end(),
                     [](const ListTurn& l) { return turn_in_range(l.turn); });
}

// One turn file: none when it is absent or damaged (the damage logged unless `quiet`); fails
// when it is there but cannot be read (a folder in its place, no right to read it).
template <class Record>
Result<std::optional<Record>> read_turn_file(const fs::path& file, bool quiet = false) {
  if (!path_exists(file)) return std::optional<Record>{};
  auto bytes = read_file_bytes(file, kOwnFileCap);
  std::string damage;
  std::optional<Record> record;
  if (!bytes) {
    if (bytes.error().message != game_file_too_big_text(kOwnFileCap))
      return fail(turn_file_failure(file, bytes.error().message));
    damage = bytes.error().message;
  } else if (auto read = read_record_text<Record>(*bytes); !read) {
    damage = read.error().message;
  } else if (!turns_in_range(*read)) {
    damage = "轮次不在 0 到 " + std::to_string(kMaxTurn) + " 之间";
  } else {
    record = std::move(*read);
  }
  if (!record && !quiet)
    log_line("[cache][warn] 忽略损坏的加载顺序文件: " + path_text(file) + " → " + damage);
  return record;
}

// When the process `pid` started, in clock ticks since the system started (the 22nd field of
// /proc/<pid>/stat): 0 when it cannot be told, -1 when it has ended and waits to be reaped.
int64_t process_start(int64_t pid) {
  auto stat = read_file_bytes("/proc/" + std::to_string(pid) + "/stat", kOwnFileCap);
  if (!stat) return 0;
  // The name in parentheses may hold anything; the fields after it are plain.
  size_t at = stat->rfind(')');
  if (at == std::string::npos || at + 2 >= stat->size()) return 0;
  if ((*stat)[at + 2] == 'Z') return -1;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat->find(' ', at + 1);
  if (at == std::string::npos) return 0;
  int64_t start = 0;
  const char* from = stat->data() + at + 1;
  auto [end, ec] = std::from_chars(from, stat->data() + stat->size(), start);
  return ec == std::errc() && end != from ? start : 0;
}

// Read each time: a forked child is another process with a start of its own.
int64_t own_start() { return process_start(::getpid()); }

bool owner_runs(const PendingChoice& p) {
  if (p.owner <= 0 || p.owner > std::numeric_limits<pid_t>::max()) return false;
  if (p.owner == ::getpid()) return p.owner_start == 0 || p.owner_start == own_start();
  if (temporary_owner_gone(static_cast<pid_t>(p.owner))) return false;
  const int64_t now = process_start(p.owner);
  return now == 0 || (now > 0 && (p.owner_start == 0 || now == p.owner_start));
}

// What can still stand: choices under way newer than the one that answered, whose program runs.
void drop_spent_choices(TurnCounter& c) {
  std::erase_if(c.pending,
                [&](const PendingChoice& p) { return p.turn <= c.chosen || !owner_runs(p); });
}

Result<void> write_counter(const TurnFiles& files, const TurnCounter& counter) {
  if (auto w = write_file_with_parent(files.counter, pretty_record_text(counter)); !w)
    return fail(turn_file_failure(files.counter, w.error().message));
  return {};
}

// The choice of `turn` ends, answered or withdrawn, if it is still under way.
Result<void> end_choice(const TurnFiles& files, int64_t turn, bool answered) {
  auto read = read_turn_counter(files);
  if (!read) return fail(read.error());
  TurnCounter counter = std::move(*read);
  auto own = std::find_if(counter.pending.begin(), counter.pending.end(),
                          [&](const PendingChoice& p) { return p.turn == turn; });
  if (own == counter.pending.end()) return {};
  if (answered && own->turn > counter.chosen) {
    counter.chosen_dir = own->dir;
    counter.chosen = own->turn;
  }
  counter.pending.erase(own);
  drop_spent_choices(counter);
  return write_counter(files, counter);
}

}  // namespace

std::optional<StandingChoice> standing_choice(const TurnCounter& counter) {
  std::optional<StandingChoice> standing;
  if (!counter.chosen_dir.empty()) standing = StandingChoice{counter.chosen_dir, counter.chosen};
  for (const auto& p : counter.pending)
    if ((!standing || p.turn > standing->turn) && owner_runs(p))
      standing = StandingChoice{p.dir, p.turn};
  return standing;
}

Result<void> settle_choice(const TurnFiles& files, int64_t turn) {
  return end_choice(files, turn, true);
}

Result<void> withdraw_choice(const TurnFiles& files, int64_t turn) {
  return end_choice(files, turn, false);
}

bool same_installation(const CacheMeta& a, const CacheMeta& b) {
  return a.game_dir == b.game_dir && a.env_hash == b.env_hash;
}

TurnFiles turn_files(const fs::path& cache_dir) {
  return {cache_dir.parent_path() / "cache.turn.json", cache_dir / "turns.json"};
}

std::string turn_file_failure(const fs::path& file, std::string_view why) {
  return "无法记录加载顺序：" + path_text(file) + "：" + std::string(why);
}

Result<TurnCounter> read_turn_counter(const TurnFiles& files) {
  auto counter = read_turn_file<TurnCounter>(files.counter);
  if (!counter) return fail(counter.error());
  return counter->value_or(TurnCounter{});
}

Result<CacheTurns> read_cache_turns(const TurnFiles& files,
                                    const std::optional<CacheMeta>& stored) {
  if (!stored) return CacheTurns{};
  auto turns = read_turn_file<CacheTurns>(files.turns);
  if (!turns) return fail(turns.error());
  if (*turns && (*turns)->game_dir == stored->game_dir && (*turns)->env_hash == stored->env_hash)
    return std::move(**turns);
  return CacheTurns{stored->game_dir, stored->env_hash, 0, {}};
}

Result<int64_t> take_turn(const TurnFiles& files, TurnUse use) {
  auto read = read_turn_counter(files);
  if (!read) return fail(read.error());
  TurnCounter counter = std::move(*read);
  // Whatever the cache folder records counts too, so a lost or older counter file never hands
  // out a turn the cache has seen. Only a safety net: a record that cannot be read adds nothing
  // here, and the write that would replace it names it.
  int64_t last = std::max({counter.turn, counter.cleared, counter.chosen});
  for (const auto& p : counter.pending) last = std::max(last, p.turn);
  auto turns = read_turn_file<CacheTurns>(files.turns, true);
  const bool recorded = turns && *turns;
  if (recorded) {
    last = std::max(last, (*turns)->chosen);
    for (const auto& l : (*turns)->lists) last = std::max(last, l.turn);
  }
  if (last >= kMaxTurn) {
    // Only a hand-edited file gets here. A load begun before the restart is ordered as before
    // the counter: its write lands.
    if (recorded && ::unlink(files.turns.c_str()) != 0 && errno != ENOENT)
      return fail(turn_file_failure(files.turns, errno_text(errno)));
    log_line("[cache] 加载顺序已到上限，从 1 重新开始: " + path_text(files.counter));
    counter = TurnCounter{};
    last = 0;
  }
  counter.turn = last + 1;
  if (use.clearing) {
    counter.cleared = counter.turn;
    counter.chosen_dir.clear();
    counter.chosen = 0;
    counter.pending.clear();
  } else {
    drop_spent_choices(counter);
    if (use.choice) counter.pending.push_back({*use.choice, counter.turn, ::getpid(), own_start()});
  }
  remove_stale_temporaries(files.counter.parent_path());
  if (auto w = write_counter(files, counter); !w) return fail(w.error());
  return counter.turn;
}

int64_t list_turn(const CacheTurns& turns, std::string_view kind) {
  for (const auto& l : turns.lists)
    if (l.kind == kind) return l.turn;
  return 0;
}

std::optional<std::string> write_gives_way(const std::optional<CacheMeta>& stored,
                                           const CacheTurns& turns, const TurnCounter& counter,
                                           const CacheMeta& meta, std::string_view kind,
                                           int64_t turn, bool choice) {
  const std::string& dir = meta.game_dir;
  if (stored && stored->game_dir != dir && turns.chosen > turn)
    return "缓存已属于之后开始加载的游戏目录（缓存：" + stored->game_dir + "，本次：" + dir + "）";
  if (stored && stored->game_dir == dir && stored->env_hash != meta.env_hash && turns.chosen > turn)
    return "缓存已属于同一游戏目录之后开始的加载，mod 组合不同（本次：" + dir + "）";
  if (stored && same_installation(*stored, meta) && list_turn(turns, kind) > turn)
    return std::string(kind) + " 列表已由同一游戏目录之后开始的加载写入（本次：" + dir + "）";
  if (counter.cleared > turn) return "缓存已在本次加载开始后清除（本次：" + dir + "）";
  const auto other_choice = [&](const std::string& chosen) {
    return "已选择另一游戏目录（选择：" + chosen + "，本次：" + dir + "）";
  };
  // A choice gives way only to a newer one that has answered: one still under way may yet fail
  // or end with its program, and would leave the cache on a folder older than this answer. It
  // replaces this one when it answers.
  const bool answered_other = !counter.chosen_dir.empty() && counter.chosen_dir != dir;
  if (choice) {
    if (answered_other && counter.chosen > turn) return other_choice(counter.chosen_dir);
    return std::nullopt;
  }
  // A load that is no choice writes only for the folder every choice agrees on: the standing
  // one, and the newest that answered, so that what it writes is never left beside a record of
  // another folder once a choice under way fails.
  if (auto standing = standing_choice(counter); standing && standing->dir != dir)
    return other_choice(standing->dir);
  if (answered_other) return other_choice(counter.chosen_dir);
  return std::nullopt;
}

CacheTurns turns_after_write(const std::optional<CacheMeta>& stored, CacheTurns turns,
                             const TurnCounter& counter, const CacheMeta& meta,
                             std::string_view kind, int64_t turn, bool choice) {
  // A list that is no choice's only follows its folder's choice: the turn it records is that of
  // the choice that answered, so a newer choice that answers later is written over it. With no
  // choice recorded at all, the loads are ordered as choices.
  int64_t chosen = turn;
  if (!choice && standing_choice(counter))
    chosen = counter.chosen_dir == meta.game_dir ? counter.chosen : 0;
  if (!stored || !same_installation(*stored, meta))
    return CacheTurns{meta.game_dir, meta.env_hash, chosen, {ListTurn{std::string(kind), turn}}};
  turns.chosen = std::max(turns.chosen, chosen);
  auto own = std::find_if(turns.lists.begin(), turns.lists.end(),
                          [&](const ListTurn& l) { return l.kind == kind; });
  if (own == turns.lists.end())
    turns.lists.push_back({std::string(kind), turn});
  else
    own->turn = turn;
  return turns;
}

std::string cache_turns_text(const CacheTurns& turns) { return pretty_record_text(turns); }

}  // namespace hullscope::common
