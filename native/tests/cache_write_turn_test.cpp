// A folder load that answers late writes the cache only when nothing newer came meanwhile: a
// load of another folder that began after it, or a clearing. It always answers its list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <condition_variable>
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

ListKind<std::string, NamesList> kind_named(std::string_view name, std::string_view written) {
  return {.name = name,
          .folder = "names",
          .scan_source = scan_names,
          .score = keep_names,
          .written = {written, ""}};
}
const auto kNames = kind_named("names", "[names] cache written, names=");
const auto kOthers = kind_named("others", "[others] cache written, others=");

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
 protected:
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

TEST_F(CacheWriteTurn, ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile) {
  using Step = std::function<void(Setup&)>;
  const auto b_loaded = [](Setup& s) {
    ASSERT_TRUE(s.load(kNames, s.b));
    ASSERT_TRUE(s.load(kOthers, s.b));
  };
  // The disk decides: another program on the same data folder counts as this one.
  const auto b_loaded_by_another_program = [](Setup& s) {
    pid_t pid = 0;
    const fs::path log = s.scratch.path() / "program.log";
    ASSERT_EQ(hullscope::testing_support::start_own_test(
                  "CacheWriteTurnProgram.DISABLED_LoadsItsFolder",
                  {"HULLSCOPE_TURN_DATA=" + s.paths.data_dir->string(),
                   "HULLSCOPE_TURN_CONFIGS=" + s.paths.configs_dir.string(),
                   "HULLSCOPE_TURN_DIR=" + s.b.string()},
                  log, pid),
              0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string printed = read_file_bytes(log).value_or("");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    ASSERT_THAT(printed, HasSubstr("[  PASSED  ] 1 test"));
  };
  const auto cleared = [](Setup& s) { ASSERT_TRUE(clear_cache_dir(s.paths)); };
  const auto nothing = [](Setup&) {};
  struct Case {
    const char* what;
    Step before;          // before the load of a begins
    Step meanwhile;       // while it is held
    const char* skipped;  // the skip line's reason with {a} and {b}, or none: written
  };
  const Case cases[] = {
      {"a cache of b from before, nothing meanwhile (an import)", b_loaded, nothing, nullptr},
      {"b loaded meanwhile", nothing, b_loaded,
       "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）"},
      {"b loaded by another program meanwhile", nothing, b_loaded_by_another_program,
       "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）"},
      {"b loaded meanwhile over a cache of a", [](Setup& s) { ASSERT_TRUE(s.load(kOthers, s.a)); },
       b_loaded, "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）"},
      {"a loaded meanwhile over a cache of b", b_loaded,
       [](Setup& s) { ASSERT_TRUE(s.load(kOthers, s.a)); }, nullptr},
      {"cleared meanwhile", b_loaded, cleared, "缓存已在本次加载开始后清除（本次：{a}）"},
      {"cleared meanwhile on a first run", nothing, cleared,
       "缓存已在本次加载开始后清除（本次：{a}）"},
      {"cleared, then b loaded meanwhile", b_loaded,
       [&](Setup& s) {
         cleared(s);
         b_loaded(s);
       },
       "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）"},
      {"cleared, then a loaded meanwhile", b_loaded,
       [&](Setup& s) {
         cleared(s);
         ASSERT_TRUE(s.load(kOthers, s.a));
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Setup s;
    hullscope::testing_support::start_log_capture();
    c.before(s);
    LoadHold hold;
    hold.arm(s.a.string());
    Background late(s.paths, kNames, s.a.string());
    hold.wait_held(s.a.string());
    c.meanwhile(s);
    const auto files_before = cache_files(s.cache);
    hold.release(s.a.string());
    auto& answer = late.join();
    const std::string out = hullscope::testing_support::end_log_capture();

    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->names, (std::vector<std::string>{"vanilla", "m1"}));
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
      auto cached = load_list(s.paths, kNames, std::nullopt);
      hullscope::testing_support::end_log_capture();
      ASSERT_TRUE(cached) << cached.error().message;
      EXPECT_EQ(cached->names, answer->names);
    }
    // b has one source: only the late load of a counts two names.
    EXPECT_EQ(out.find("[names] cache written, names=2\n") != std::string::npos, !c.skipped);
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

// The other program of a case of ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile: loads both
// kinds of its folder.
TEST(CacheWriteTurnProgram, DISABLED_LoadsItsFolder) {
  const char* data = std::getenv("HULLSCOPE_TURN_DATA");
  if (!data) GTEST_SKIP() << "started by another test";
  const AppPaths paths{fs::path(data), fs::path(std::getenv("HULLSCOPE_TURN_CONFIGS"))};
  const std::string dir = std::getenv("HULLSCOPE_TURN_DIR");
  ASSERT_TRUE(load_list(paths, kNames, dir));
  ASSERT_TRUE(load_list(paths, kOthers, dir));
}

}  // namespace
