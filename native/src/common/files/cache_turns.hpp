#pragma once
// The order of folder loads, kept on disk so that every program on one data folder agrees on
// it. Each folder load takes a turn when it begins: the next number of a counter beside the
// cache folder ("cache.turn.json"), which survives a clearing and never goes back. A load that
// is the player's choice of folder records itself there too, with its turn and its program,
// as a choice under way; once it answers it is the newest choice that answered, and a failure
// withdraws it. The standing choice is the newest one under way in a program that still runs,
// or else the newest that answered: a failed or abandoned choice takes nothing away from the
// one before it. A clearing ends every choice. The cache folder records, in "turns.json",
// replaced together with the meta file and the list it writes, the turn of the newest choice
// of the installation the meta names (one that wrote, or one answered from the cache; a list
// that is no choice's records the choice it followed) and the turn that wrote each list. A write
// gives way to what came at a later turn: the cache written or a clearing, and for a choice a newer
// choice that answered (one still under way replaces it when it answers); a load that is no choice
// writes only for the folder of both the standing choice and the newest that answered. So the cache
// always holds the newest choice that answered. No clock or file time takes part: a clock stepped
// back, or a file system that keeps whole seconds, cannot reorder loads.
//
// A turn file that is there but holds no record of its kind, or a turn outside 0..kMaxTurn,
// is damage: it counts as absent (one line names it) and the next write replaces it. One that
// cannot be read or replaced fails with a text naming it.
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

// The largest turn: far below where 64-bit arithmetic overflows, and exact as a JSON number
// in any reader. Past it the order starts again (take_turn).
inline constexpr int64_t kMaxTurn = (int64_t{1} << 53) - 1;

// A choice whose load has taken its turn and has neither answered nor failed. Its program is
// named as the temporaries' owner is, by process id, with the process's start time (0: not
// known) so that an id the system gave again to another process does not keep it standing.
struct PendingChoice {
  std::string dir;
  int64_t turn = 0;
  int64_t owner = 0;
  int64_t owner_start = 0;
};

constexpr auto json_form(std::type_identity<PendingChoice>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("dir", &PendingChoice::dir, kText),
      field("turn", &PendingChoice::turn, kI64),
      field("owner", &PendingChoice::owner, kI64),
      field("owner_start", &PendingChoice::owner_start, kI64),
  };
  return record("struct PendingChoice", fields);
}

// The counter file: the last turn taken, the turn of the last clearing, the newest choice of
// folder that answered since then (none: "" and 0; a counter from before choices were kept has
// none, and one from before they were kept as pending reads as answered), and the newer
// choices still under way, oldest first.
struct TurnCounter {
  int64_t turn = 0;
  int64_t cleared = 0;
  std::string chosen_dir;
  int64_t chosen = 0;
  std::vector<PendingChoice> pending;
};

constexpr auto json_form(std::type_identity<TurnCounter>) {
  using namespace record_form;
  constexpr std::tuple fields{
      field("turn", &TurnCounter::turn, kI64),
      field("cleared", &TurnCounter::cleared, kI64),
      field("chosen_dir", &TurnCounter::chosen_dir, kText, Absent::Defaults),
      field("chosen", &TurnCounter::chosen, kI64, Absent::Defaults),
      field("pending", &TurnCounter::pending, kRecordList, Absent::Defaults),
  };
  return record("struct TurnCounter", fields);
}

// The choice a load that is no choice gives way to: the newest choice under way in a program
// that runs, else the newest that answered; none when neither is recorded.
struct StandingChoice {
  std::string dir;
  int64_t turn = 0;
};
std::optional<StandingChoice> standing_choice(const TurnCounter& counter);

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

// The failure of a turn file that cannot be read or replaced: "无法记录加载顺序：<path>：<why>".
std::string turn_file_failure(const std::filesystem::path& file, std::string_view why);

// The counter as stored; zeros when it is absent or damaged. Fails when it cannot be read.
Result<TurnCounter> read_turn_counter(const TurnFiles& files);

// The recorded turns of the installation `stored` names; none recorded (zeros, for that
// installation) when the file is absent, damaged or describes another installation. Fails
// when it cannot be read.
Result<CacheTurns> read_cache_turns(const TurnFiles& files, const std::optional<CacheMeta>& stored);

// What a turn is taken for: a load (`choice`: the folder it chooses, recorded as a choice under
// way of this program), or a clearing, which records its turn as that of the last clearing and
// ends every choice.
struct TurnUse {
  bool clearing = false;
  const std::string* choice = nullptr;
};

// The next turn, stored in the counter before it is answered: above every turn taken before
// and every turn the cache records, also when the counter was lost or damaged. Past kMaxTurn
// the order starts again at 1: the cache's record of turns is removed with the counter's, so
// the cache counts as one from before the order was kept.
Result<int64_t> take_turn(const TurnFiles& files, TurnUse use = {});

// The choice of `turn` has answered (a write, one that gave way, or a cache hit): it is the newest
// choice that answered, and the older ones go. Nothing changes when it is no longer under way
// (a clearing ended it, or a newer choice answered). Fails naming the counter.
Result<void> settle_choice(const TurnFiles& files, int64_t turn);

// The load of the choice of `turn` failed: the choice stops counting, and the one before it
// stands again. Fails naming the counter.
Result<void> withdraw_choice(const TurnFiles& files, int64_t turn);

// Whether two meta records name the same installation (game folder and fingerprint).
bool same_installation(const CacheMeta& a, const CacheMeta& b);

// The turn that wrote the list of `kind`; 0 when none is recorded.
int64_t list_turn(const CacheTurns& turns, std::string_view kind);

// Why a write of `kind` for `meta` by the load of `turn` (`choice`: a load that chose its
// folder) gives way, as the text after "跳过写入："; none: it writes. It gives way to what came
// at a later turn, a choice to a newer one that answered, and a load that is no choice to a
// standing or answered choice of another folder.
std::optional<std::string> write_gives_way(const std::optional<CacheMeta>& stored,
                                           const CacheTurns& turns, const TurnCounter& counter,
                                           const CacheMeta& meta, std::string_view kind,
                                           int64_t turn, bool choice);

// The turns the cache records once the load of `turn` (`choice`: one that chose its folder) has
// written `kind` for `meta`: those of the same installation carried on, another installation's
// dropped with its lists.
CacheTurns turns_after_write(const std::optional<CacheMeta>& stored, CacheTurns turns,
                             const TurnCounter& counter, const CacheMeta& meta,
                             std::string_view kind, int64_t turn, bool choice);

std::string cache_turns_text(const CacheTurns& turns);

}  // namespace hullscope::common
