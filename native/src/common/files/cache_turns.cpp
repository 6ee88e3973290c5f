#include "common/files/cache_turns.hpp"

#include <algorithm>

#include "common/files/cache_store.hpp"
#include "common/files/file_set.hpp"
#include "common/files/fs.hpp"

namespace hullscope::common {
bool same_installation(const CacheMeta& a, const CacheMeta& b) {
  return a.game_dir == b.game_dir && a.env_hash == b.env_hash;
}

TurnFiles turn_files(const fs::path& cache_dir) {
  return {cache_dir.parent_path() / "cache.turn.json", cache_dir / "turns.json"};
}

TurnCounter read_turn_counter(const TurnFiles& files) {
  return read_record_file<TurnCounter>(files.counter).value_or(TurnCounter{});
}

CacheTurns read_cache_turns(const TurnFiles& files, const std::optional<CacheMeta>& stored) {
  if (!stored) return {};
  auto turns = read_record_file<CacheTurns>(files.turns);
  if (turns && turns->game_dir == stored->game_dir && turns->env_hash == stored->env_hash)
    return std::move(*turns);
  return CacheTurns{stored->game_dir, stored->env_hash, 0, {}};
}

Result<int64_t> take_turn(const TurnFiles& files, bool clearing) {
  TurnCounter counter = read_turn_counter(files);
  // Whatever the cache folder records counts too, so a lost or older counter file never
  // hands out a turn the cache has seen.
  if (auto turns = read_record_file<CacheTurns>(files.turns)) {
    counter.turn = std::max(counter.turn, turns->chosen);
    for (const auto& l : turns->lists) counter.turn = std::max(counter.turn, l.turn);
  }
  counter.turn = std::max(counter.turn, counter.cleared) + 1;
  if (clearing) counter.cleared = counter.turn;
  remove_stale_temporaries(files.counter.parent_path());
  if (auto w = write_file_with_parent(files.counter, pretty_record_text(counter)); !w)
    return fail(w.error());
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
                                           int64_t turn) {
  const std::string& dir = meta.game_dir;
  if (stored && stored->game_dir != dir && turns.chosen > turn)
    return "缓存已属于之后开始加载的游戏目录（缓存：" + stored->game_dir + "，本次：" + dir + "）";
  if (stored && stored->game_dir == dir && stored->env_hash != meta.env_hash && turns.chosen > turn)
    return "缓存已属于同一游戏目录之后开始的加载，mod 组合不同（本次：" + dir + "）";
  if (stored && same_installation(*stored, meta) && list_turn(turns, kind) > turn)
    return std::string(kind) + " 列表已由同一游戏目录之后开始的加载写入（本次：" + dir + "）";
  if (counter.cleared > turn) return "缓存已在本次加载开始后清除（本次：" + dir + "）";
  return std::nullopt;
}

CacheTurns turns_after_write(const std::optional<CacheMeta>& stored, CacheTurns turns,
                             const CacheMeta& meta, std::string_view kind, int64_t turn) {
  if (!stored || !same_installation(*stored, meta))
    return CacheTurns{meta.game_dir, meta.env_hash, turn, {ListTurn{std::string(kind), turn}}};
  turns.chosen = std::max(turns.chosen, turn);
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
