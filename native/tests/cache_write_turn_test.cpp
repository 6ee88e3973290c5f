// A folder load that answers late writes the cache only when nothing of a later turn came
// meanwhile: a newer choice of another folder (also one answered from the cache), a newer load
// of the same folder, or a clearing. It always answers its list. No clock or file time takes
// part in the order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/list_road.hpp"
#include "log_capture.hpp"
#include "names_list.hpp"
#include "own_test_program.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using hullscope::testing_support::ScratchDir;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Every source yields its name.
Result<std::vector<std::string>> scan_names(const Installation&, const Source& s, const fs::path&,
                                            FolderIndex&) {
  return std::vector<std::string>{s.name};
}

NamesList keep_names(const AppPaths&, std::vector<std::string> items) { return {std::move(items)}; }

ListKind<std::string, NamesList> kind_named(std::string_view name, std::string_view written,
                                            bool reuse_cache = false) {
  return {.name = name,
          .reuse_cache = reuse_cache,
          .cache_miss = "[chosen] cache missed",
          .folder = "names",
          .scan_source = scan_names,
          .score = keep_names,
          .written = {written, ""}};
}
// Two kinds that always scan (as ships and fighters do), and one that answers the cache
// written for its very folder (as weapons do).
const auto kNames = kind_named("names", "[names] cache written, names=");
const auto kOthers = kind_named("others", "[others] cache written, others=");
const auto kChosen = kind_named("chosen", "[chosen] cache written, chosen=", true);

// Holds the next load of each armed folder once it has begun, until that folder is released;
// other loads pass.
class LoadHold {
 public:
  LoadHold() {
    set_load_start_hook_for_testing([this](std::string_view, const std::string& dir) {
      std::unique_lock lock(mutex_);
      if (!armed_.erase(dir)) return;
      held_.insert(dir);
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_.contains(dir); });
    });
  }
  ~LoadHold() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    changed_.notify_all();
    set_load_start_hook_for_testing({});
  }
  void arm(const std::string& dir) {
    std::lock_guard lock(mutex_);
    armed_.insert(dir);
  }
  void wait_held(const std::string& dir) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_.contains(dir); });
  }
  void release(const std::string& dir) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(dir);
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> armed_, held_;
};

// A load of a list on a thread of its own, answered at join().
struct Background {
  Result<NamesList> answer;
  std::thread thread;
  Background(const AppPaths& paths, const ListKind<std::string, NamesList>& kind, std::string dir)
      : thread([this, p = &paths, k = &kind, dir = std::move(dir)] {
          answer = load_list(*p, *k, dir);
        }) {}
  Result<NamesList>& join() {
    thread.join();
    return answer;
  }
};

// Every file of the cache folder with its bytes, and the meta file's modification time.
std::map<std::string, std::string> cache_files(const fs::path& cache) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cache, ec))
    out[e.path().filename().string()] = read_file_bytes(e.path()).value_or("<unreadable>");
  struct stat st {};
  if (::stat((cache / "meta.json").c_str(), &st) == 0)
    out["<meta mtime>"] =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return out;
}

class CacheWriteTurn : public ::testing::Test {
 public:
  struct Setup {
    ScratchDir scratch;
    fs::path a = scratch.path() / "a";
    fs::path b = scratch.path() / "b";
    fs::path cache = scratch.path() / "data" / "cache";
    AppPaths paths{scratch.path() / "data", scratch.path() / "configs"};
    Setup() {
      // a has the base game and one mod, b the base game alone.
      for (const auto& d : {a / "voidfarer-core", a / "mods" / "m1", b / "voidfarer-core"})
        fs::create_directories(d / "names");
      fs::create_directories(b / "mods");
    }
    Result<NamesList> load(const ListKind<std::string, NamesList>& kind, const fs::path& dir) {
      return load_list(paths, kind, dir.string());
    }
    std::string meta_folder() const {
      auto text = read_text_file(cache / "meta.json");
      if (!text) return "<none>";
      auto meta = parse_cache_meta(*text);
      return meta ? meta->game_dir : "<unparsed>";
    }
  };
};

// Sets the modification time of `file` `seconds` away from now.
void shift_modified(const fs::path& file, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Runs a disabled test of this program as another program on the same data folder, for `dir`.
void run_other_program(const CacheWriteTurn::Setup& s, const char* test, const fs::path& dir,
                       bool killed = false) {
  pid_t pid = 0;
  const fs::path log = s.scratch.path() / "program.log";
  ASSERT_EQ(hullscope::testing_support::start_own_test(
                test,
                {"HULLSCOPE_TURN_DATA=" + s.paths.data_dir->string(),
                 "HULLSCOPE_TURN_CONFIGS=" + s.paths.configs_dir.string(),
                 "HULLSCOPE_TURN_DIR=" + dir.string()},
                log, pid),
            0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string printed = read_file_bytes(log).value_or("");
  if (killed) {
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << printed;
    return;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  ASSERT_THAT(printed, HasSubstr("[  PASSED  ] 1 test"));
}

TEST_F(CacheWriteTurn, ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile) {
  using Step = std::function<void(Setup&)>;
  const auto b_loaded = [](Setup& s) {
    ASSERT_TRUE(s.load(kNames, s.b));
    ASSERT_TRUE(s.load(kOthers, s.b));
  };
  const auto b_with_all_kinds = [&](Setup& s) {
    ASSERT_TRUE(s.load(kChosen, s.b));
    b_loaded(s);
  };
  // The choice of b again, answered from its cache: nothing of the lists is written.
  const auto b_chosen_again = [](Setup& s) {
    auto answer = s.load(kChosen, s.b);
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_EQ(answer->names, std::vector<std::string>{"vanilla"});
  };
  const auto a_with_another_mod_loaded = [](Setup& s) {
    fs::create_directories(s.a / "mods" / "m2" / "names");
    ASSERT_TRUE(s.load(kNames, s.a));
    ASSERT_TRUE(s.load(kOthers, s.a));
  };
  const auto cleared = [](Setup& s) { ASSERT_TRUE(clear_cache_dir(s.paths)); };
  const auto nothing = [](Setup&) {};
  struct Case {
    const char* what;
    Step before;          // before the load of a begins
    Step meanwhile;       // while it is held
    const char* skipped;  // the skip line's reason with {a} and {b}, or none: written
    const ListKind<std::string, NamesList>* held = &kNames;
    const char* said_before = nullptr;  // a line printed before the held load answers
  };
  const char* const kHit = "[cache] 命中缓存（chosen）\n";
  const char* const kLaterFolder = "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）";
  const char* const kCleared = "缓存已在本次加载开始后清除（本次：{a}）";
  const Case cases[] = {
      {"a cache of b from before, nothing meanwhile (an import)", b_loaded, nothing, nullptr},
      {"b loaded meanwhile", nothing, b_loaded, kLaterFolder},
      {"b loaded by another program meanwhile", nothing,
       [](Setup& s) { run_other_program(s, "CacheWriteTurnProgram.DISABLED_LoadsItsFolder", s.b); },
       kLaterFolder},
      {"b loaded meanwhile over a cache of a", [](Setup& s) { ASSERT_TRUE(s.load(kOthers, s.a)); },
       b_loaded, kLaterFolder},
      {"a loaded meanwhile over a cache of b", b_loaded,
       [](Setup& s) { ASSERT_TRUE(s.load(kOthers, s.a)); }, nullptr},
      // The player chose a (slow) over a cache of b, then b again before a answered.
      {"b chosen again meanwhile, answered from its cache", b_with_all_kinds, b_chosen_again,
       kLaterFolder, &kChosen, kHit},
      {"b chosen again meanwhile, then its other lists loaded", b_with_all_kinds,
       [&](Setup& s) {
         b_chosen_again(s);
         b_loaded(s);
       },
       kLaterFolder, &kChosen, kHit},
      // "刷新数据" while an earlier load of the same folder still ran.
      {"a's same list loaded again meanwhile", nothing,
       [](Setup& s) { ASSERT_TRUE(s.load(kNames, s.a)); },
       "names 列表已由同一游戏目录之后开始的加载写入（本次：{a}）"},
      {"a's other list loaded meanwhile", nothing,
       [](Setup& s) { ASSERT_TRUE(s.load(kOthers, s.a)); }, nullptr},
      // The held load listed a's mods before m2 came.
      {"a loaded meanwhile with another mod", nothing, a_with_another_mod_loaded,
       "缓存已属于同一游戏目录之后开始的加载，mod 组合不同（本次：{a}）"},
      {"b loaded meanwhile, its meta's time then a day back", nothing,
       [&](Setup& s) {
         b_loaded(s);
         shift_modified(s.cache / "meta.json", -86400);
       },
       kLaterFolder},
      {"a cache of b whose meta's time lies a day ahead, nothing meanwhile",
       [&](Setup& s) {
         b_loaded(s);
         shift_modified(s.cache / "meta.json", 86400);
       },
       nothing, nullptr},
      {"cleared meanwhile", b_loaded, cleared, kCleared},
      {"cleared meanwhile on a first run", nothing, cleared, kCleared},
      {"cleared meanwhile, the cache folder empty when the load began",
       [](Setup& s) { fs::create_directories(s.cache); }, cleared, kCleared},
      {"cleared, then b loaded meanwhile", b_loaded,
       [&](Setup& s) {
         cleared(s);
         b_loaded(s);
       },
       kLaterFolder},
      {"cleared, then a loaded meanwhile", b_loaded,
       [&](Setup& s) {
         cleared(s);
         ASSERT_TRUE(s.load(kOthers, s.a));
       },
       kCleared},
      // A turn taken is never handed out again, even when the counter is lost: the cache's own
      // turns count.
      {"after a program killed once its load began, and the counter lost",
       [&](Setup& s) {
         b_loaded(s);
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_KilledOnceItsLoadBegan", s.b, true);
         ASSERT_TRUE(fs::remove(s.scratch.path() / "data" / "cache.turn.json"));
       },
       nothing, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Setup s;
    hullscope::testing_support::start_log_capture();
    c.before(s);
    LoadHold hold;
    hold.arm(s.a.string());
    Background late(s.paths, *c.held, s.a.string());
    hold.wait_held(s.a.string());
    c.meanwhile(s);
    const std::string before = hullscope::testing_support::end_log_capture();
    if (c.said_before) EXPECT_THAT(before, HasSubstr(c.said_before));
    const auto files_before = cache_files(s.cache);
    hullscope::testing_support::start_log_capture();
    hold.release(s.a.string());
    auto& answer = late.join();
    const std::string out = hullscope::testing_support::end_log_capture();

    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->names, (std::vector<std::string>{"vanilla", "m1"}));
    const std::string held_name(c.held->name);
    if (c.skipped) {
      std::string line = std::string("[cache] 跳过写入：") + c.skipped + "\n";
      for (auto [mark, dir] : {std::pair{"{a}", s.a}, std::pair{"{b}", s.b}})
        if (auto at = line.find(mark); at != std::string::npos) line.replace(at, 3, dir.string());
      EXPECT_THAT(out, HasSubstr(line));
      EXPECT_EQ(cache_files(s.cache), files_before);
    } else {
      EXPECT_THAT(out, Not(HasSubstr("跳过写入")));
      EXPECT_EQ(s.meta_folder(), s.a.string());
      hullscope::testing_support::start_log_capture();
      auto cached = load_list(s.paths, *c.held, std::nullopt);
      hullscope::testing_support::end_log_capture();
      ASSERT_TRUE(cached) << cached.error().message;
      EXPECT_EQ(cached->names, answer->names);
    }
    // The count line of the write is printed only when it wrote.
    EXPECT_EQ(
        out.find("[" + held_name + "] cache written, " + held_name + "=2\n") != std::string::npos,
        !c.skipped);
  }
}

// The old folder's load began first, but the new folder's answers last: the new one writes.
TEST_F(CacheWriteTurn, AnOlderLoadThatAnswersFirstDoesNotHoldBackTheNewerOne) {
  Setup s;
  hullscope::testing_support::start_log_capture();
  LoadHold hold;
  hold.arm(s.a.string());
  Background old_load(s.paths, kNames, s.a.string());
  hold.wait_held(s.a.string());
  hold.arm(s.b.string());
  Background new_load(s.paths, kOthers, s.b.string());
  hold.wait_held(s.b.string());
  hold.release(s.a.string());
  ASSERT_TRUE(old_load.join());
  EXPECT_EQ(s.meta_folder(), s.a.string());
  hold.release(s.b.string());
  ASSERT_TRUE(new_load.join());
  const std::string out = hullscope::testing_support::end_log_capture();
  EXPECT_THAT(out, Not(HasSubstr("跳过写入")));
  EXPECT_EQ(s.meta_folder(), s.b.string());
  // The newer folder's write took the older folder's list along.
  EXPECT_FALSE(fs::exists(s.cache / "names.json"));
  EXPECT_TRUE(fs::exists(s.cache / "others.json"));
}

// The other programs of ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile, on its data folder.
struct OtherProgram {
  AppPaths paths;
  std::string dir;
};
std::optional<OtherProgram> other_program() {
  const char* data = std::getenv("HULLSCOPE_TURN_DATA");
  if (!data) return std::nullopt;
  return OtherProgram{{fs::path(data), fs::path(std::getenv("HULLSCOPE_TURN_CONFIGS"))},
                      std::getenv("HULLSCOPE_TURN_DIR")};
}

// Loads both kinds of its folder.
TEST(CacheWriteTurnProgram, DISABLED_LoadsItsFolder) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  ASSERT_TRUE(load_list(p->paths, kNames, p->dir));
  ASSERT_TRUE(load_list(p->paths, kOthers, p->dir));
}

// Dies as a crash would, between taking its load's turn and writing.
TEST(CacheWriteTurnProgram, DISABLED_KilledOnceItsLoadBegan) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  set_load_start_hook_for_testing([](std::string_view, const std::string&) { ::raise(SIGKILL); });
  (void)load_list(p->paths, kNames, p->dir);
  FAIL() << "the load went on";
}

}  // namespace
