#pragma once
// The order of folder loads, kept on disk so that every program on one data folder agrees on
// it. Each folder load takes a turn when it begins: the next number of a counter beside the
// cache folder ("cache.turn.json"), which survives a clearing and never goes back. The cache
// folder records, in "turns.json", replaced together with the meta file and the list it
// writes, the turn of the newest choice of the installation the meta names (a load that wrote,
// or one answered from the cache) and the turn that wrote each list. A write gives way to
// anything of a later turn. No clock or file time takes part: a clock stepped back, or a file
// system that keeps whole seconds, cannot reorder loads.
//
// Every function here runs under the cache lock taken alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/files/fs.hpp"
#include "common/json/record_json.hpp"

namespace hullscope::common {

struct CacheMeta;

// The counter file: the last turn taken, and the turn of the last clearing.
struct TurnCounter {
  int64_t turn = 0;
  int64_t cleared = 0;
};

constexpr auto json_form(std::type_identity<TurnCounter>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("turn", &TurnCounter::turn, kI64),
      field("cleared", &TurnCounter::cleared, kI64),
  };
  return record("struct TurnCounter", fields);
}

struct ListTurn {
  std::string kind;
  int64_t turn = 0;
};

constexpr auto json_form(std::type_identity<ListTurn>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("kind", &ListTurn::kind, kText),
      field("turn", &ListTurn::turn, kI64),
  };
  return record("struct ListTurn", fields);
}

// The turns of the installation (game folder and fingerprint) the cache holds.
struct CacheTurns {
  std::string game_dir;
  std::string env_hash;
  int64_t chosen = 0;
  std::vector<ListTurn> lists;
};

constexpr auto json_form(std::type_identity<CacheTurns>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("game_dir", &CacheTurns::game_dir, kText),
      field("env_hash", &CacheTurns::env_hash, kText),
      field("chosen", &CacheTurns::chosen, kI64),
      field("lists", &CacheTurns::lists, kRecordList),
  };
  return record("struct CacheTurns", fields);
}

// One record of the program's own files; none when it is absent or cannot be read as one.
template <class Record>
std::optional<Record> read_record_file(const std::filesystem::path& file) {
  auto text = read_text_file(file, kOwnFileCap);
  if (!text) return std::nullopt;
  auto record = read_record_text<Record>(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

struct TurnFiles {
  std::filesystem::path counter;  // in the data folder
  std::filesystem::path turns;    // in the cache folder
};

TurnFiles turn_files(const std::filesystem::path& cache_dir);

// The counter as stored; zeros when it is absent or unreadable.
TurnCounter read_turn_counter(const TurnFiles& files);

// The recorded turns of the installation `stored` names; none recorded (zeros, for that
// installation) when the file is absent, unreadable or describes another installation.
CacheTurns read_cache_turns(const TurnFiles& files, const std::optional<CacheMeta>& stored);

// The next turn, stored in the counter before it is answered: above every turn taken before
// and every turn the cache records, also when the counter was lost. With `clearing`, the turn
// is recorded as that of the last clearing.
Result<int64_t> take_turn(const TurnFiles& files, bool clearing = false);

// Whether two meta records name the same installation (game folder and fingerprint).
bool same_installation(const CacheMeta& a, const CacheMeta& b);

// The turn that wrote the list of `kind`; 0 when none is recorded.
int64_t list_turn(const CacheTurns& turns, std::string_view kind);

// Why a write of `kind` for `meta` by the load of `turn` gives way to what came at a later
// turn, as the text after "跳过写入："; none: it writes.
std::optional<std::string> write_gives_way(const std::optional<CacheMeta>& stored,
                                           const CacheTurns& turns, const TurnCounter& counter,
                                           const CacheMeta& meta, std::string_view kind,
                                           int64_t turn);

// The turns the cache records once the load of `turn` has written `kind` for `meta`: those of
// the same installation carried on, another installation's dropped with its lists.
CacheTurns turns_after_write(const std::optional<CacheMeta>& stored, CacheTurns turns,
                             const CacheMeta& meta, std::string_view kind, int64_t turn);

std::string cache_turns_text(const CacheTurns& turns);

}  // namespace hullscope::common
