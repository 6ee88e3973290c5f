#pragma once
// Folder loads of small list kinds of the tests' own over two or three tiny game folders, for
// the tests of the order of loads: a load can be held once it has begun, as a slow installation
// would hold it, and run on a thread of its own or in a second program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/list_road.hpp"
#include "names_list.hpp"
#include "own_test_program.hpp"
#include "scratch_dir.hpp"

namespace hullscope::testing_support {

// Every source yields its name; one whose folder holds "unreadable" fails, as a table that
// cannot be read fails a scan.
inline common::Result<std::vector<std::string>> scan_names(const common::Installation&,
                                                           const common::Source& s,
                                                           const std::filesystem::path& folder,
                                                           common::FolderIndex&) {
  if (std::filesystem::exists(folder / "unreadable"))
    return common::fail("无法读取：" + (folder / "unreadable").string());
  return std::vector<std::string>{s.name};
}

inline NamesList keep_names(const common::AppPaths&, std::vector<std::string> items) {
  return {std::move(items)};
}

using NamesKind = common::ListKind<std::string, NamesList>;

inline NamesKind kind_named(std::string_view name, std::string_view written, bool chosen = false) {
  return {.name = name,
          .reuse_cache = chosen,
          .cache_miss = "[chosen] cache missed",
          .chooses_folder = chosen,
          .folder = "names",
          .scan_source = scan_names,
          .score = keep_names,
          .written = {written, ""}};
}
// Two kinds that always scan and choose nothing (as ships and fighters), and one that is the
// player's choice and answers the cache written for its very folder (as weapons).
inline const NamesKind kNames = kind_named("names", "[names] cache written, names=");
inline const NamesKind kOthers = kind_named("others", "[others] cache written, others=");
inline const NamesKind kChosen = kind_named("chosen", "[chosen] cache written, chosen=", true);
inline const NamesKind* const kAllKinds[] = {&kChosen, &kNames, &kOthers};

// What a load or a cache call answered: "ok <names>", "ok", or the error.
inline std::string said(const common::Result<NamesList>& r) {
  if (!r) return r.error().message;
  std::string text = "ok";
  for (const auto& n : r->names) text += " " + n;
  return text;
}

inline std::string said(const common::Result<void>& r) { return r ? "ok" : r.error().message; }

// A load of a list on a thread of its own, answered at join().
struct Background {
  common::Result<NamesList> answer;
  std::thread thread;
  Background(const common::AppPaths& paths, const NamesKind& kind, std::string dir,
             common::FolderCache cache = common::FolderCache::Reuse)
      : thread([this, p = &paths, k = &kind, dir = std::move(dir), cache] {
          answer = common::load_list(*p, *k, dir, cache);
        }) {}
  common::Result<NamesList>& join() {
    thread.join();
    return answer;
  }
};

// Holds the next load of each armed folder once it has begun (as many as it was armed for),
// until that folder is released: the oldest held load of the folder first. Other loads pass.
// Given the start-up check's seam, it holds the check of a stored folder instead, as a drive
// that hangs would.
class LoadHold {
 public:
  using Seam = void (*)(std::function<void(std::string_view kind, const std::string& game_dir)>);
  explicit LoadHold(Seam seam = common::set_load_start_hook_for_testing) : seam_(seam) {
    seam_([this](std::string_view, const std::string& dir) {
      std::unique_lock lock(mutex_);
      auto armed = armed_.find(dir);
      if (armed == armed_.end()) return;
      if (--armed->second == 0) armed_.erase(armed);
      const int ticket = next_ticket_++;
      held_[dir].push_back(ticket);
      changed_.notify_all();
      changed_.wait(lock, [&] { return !is_held(dir, ticket); });
    });
  }
  ~LoadHold() {
    release_all();
    seam_({});
  }
  void arm(const std::string& dir) {
    std::lock_guard lock(mutex_);
    ++armed_[dir];
  }
  // A load of `kind` from `dir` on a thread of its own, once it is held.
  std::unique_ptr<Background> start(const common::AppPaths& paths, const NamesKind& kind,
                                    const std::filesystem::path& dir,
                                    common::FolderCache cache = common::FolderCache::Reuse) {
    size_t held = 0;
    {
      std::lock_guard lock(mutex_);
      held = held_[dir.string()].size();
      ++armed_[dir.string()];
    }
    auto load = std::make_unique<Background>(paths, kind, dir.string(), cache);
    wait_held(dir.string(), held + 1);
    return load;
  }
  // Until `count` loads of `dir` are held at once.
  void wait_held(const std::string& dir, size_t count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_[dir].size() >= count; });
  }
  void release(const std::string& dir) {
    {
      std::lock_guard lock(mutex_);
      if (auto& held = held_[dir]; !held.empty()) held.pop_front();
    }
    changed_.notify_all();
  }
  void release_all() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    changed_.notify_all();
  }

 private:
  bool is_held(const std::string& dir, int ticket) {
    auto held = held_.find(dir);
    return held != held_.end() &&
           std::find(held->second.begin(), held->second.end(), ticket) != held->second.end();
  }

  Seam seam_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> armed_;
  std::map<std::string, std::deque<int>> held_;
  int next_ticket_ = 0;
};

// Every file of the cache folder with its bytes, and the meta file's modification time.
inline std::map<std::string, std::string> cache_files(const std::filesystem::path& cache) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(cache, ec))
    out[e.path().filename().string()] = common::read_file_bytes(e.path()).value_or("<unreadable>");
  struct stat st {};
  if (::stat((cache / "meta.json").c_str(), &st) == 0)
    out["<meta mtime>"] =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return out;
}

// A data folder and four game folders: a has the base game and one mod, b and c the base game
// alone, and the base game of `broken` fails every scan.
struct TurnSetup {
  ScratchDir scratch;
  std::filesystem::path a = scratch.path() / "a";
  std::filesystem::path b = scratch.path() / "b";
  std::filesystem::path c = scratch.path() / "c";
  std::filesystem::path broken = scratch.path() / "broken";
  std::filesystem::path data = scratch.path() / "data";
  std::filesystem::path cache = data / "cache";
  std::filesystem::path counter = data / "cache.turn.json";
  std::filesystem::path turns = cache / "turns.json";
  common::AppPaths paths{data, scratch.path() / "configs"};
  TurnSetup() {
    for (const auto& d :
         {a / "voidfarer-core", a / "mods" / "m1", b / "voidfarer-core", c / "voidfarer-core"})
      std::filesystem::create_directories(d / "names");
    std::filesystem::create_directories(b / "mods");
    std::filesystem::create_directories(c / "mods");
    std::filesystem::create_directories(broken / "voidfarer-core" / "names" / "unreadable");
    std::filesystem::create_directories(broken / "mods");
  }
  common::Result<NamesList> load(const NamesKind& kind, const std::filesystem::path& dir) {
    return common::load_list(paths, kind, dir.string());
  }
  // The list a start finds in the cache; NEED_GAME_DIR when none.
  common::Result<NamesList> boot(const NamesKind& kind) {
    return common::load_list(paths, kind, std::nullopt);
  }
  std::string meta_folder() const {
    auto text = common::read_text_file(cache / "meta.json");
    if (!text) return "<none>";
    auto meta = common::parse_cache_meta(*text);
    return meta ? meta->game_dir : "<unparsed>";
  }
};

// The data folder and the folder of a test run as another program beside the test that starts
// it (own_test_program.hpp): what the starting test hands it, and what it finds.
struct OtherProgram {
  common::AppPaths paths;
  std::string dir;
};
inline std::vector<std::string> other_program_env(const TurnSetup& s,
                                                  const std::filesystem::path& dir) {
  return {"HULLSCOPE_TURN_DATA=" + s.paths.data_dir->string(),
          "HULLSCOPE_TURN_CONFIGS=" + s.paths.configs_dir.string(),
          "HULLSCOPE_TURN_DIR=" + dir.string()};
}
// None when the test runs on its own rather than started by another.
inline std::optional<OtherProgram> other_program() {
  const char* data = std::getenv("HULLSCOPE_TURN_DATA");
  if (!data) return std::nullopt;
  return OtherProgram{
      {std::filesystem::path(data), std::filesystem::path(std::getenv("HULLSCOPE_TURN_CONFIGS"))},
      std::getenv("HULLSCOPE_TURN_DIR")};
}

// Runs a disabled test of this program as another program on the data folder of `s`, for `dir`;
// `killed`: it must die of SIGKILL.
inline void run_other_program(const TurnSetup& s, const char* test,
                              const std::filesystem::path& dir, bool killed = false) {
  pid_t pid = 0;
  const std::filesystem::path log = s.scratch.path() / "program.log";
  ASSERT_EQ(start_own_test(test, other_program_env(s, dir), log, pid), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string printed = common::read_file_bytes(log).value_or("");
  if (killed) {
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << printed;
    return;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  ASSERT_THAT(printed, ::testing::HasSubstr("[  PASSED  ] 1 test"));
}

}  // namespace hullscope::testing_support
