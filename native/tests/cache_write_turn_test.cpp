// A folder load that answers late writes the cache only when nothing of a later turn came
// meanwhile: a newer choice of another folder that answered (also one answered from the
// cache), a newer load of the same folder, or a clearing; a choice still under way does not
// hold back an older one's answer, but a load that is no choice writes only for the standing
// choice's folder. A choice whose load failed, or whose program ended before it answered,
// takes nothing away. It always answers its list. No clock or file time takes part in the
// order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "turn_loads.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One case of the table: a set-up whose steps may start loads of their own and hold them once
// they have begun; those are let go and answered at its end.
struct Round : TurnSetup {
  LoadHold hold;
  std::vector<std::unique_ptr<Background>> more;
  void start_held(const NamesKind& kind, const fs::path& dir) {
    more.push_back(hold.start(paths, kind, dir));
  }
  ~Round() {
    start_log_capture();
    hold.release_all();
    for (auto& m : more) m->thread.join();
    end_log_capture();
  }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Sets the modification time of `file` `seconds` away from now.
void shift_modified(const fs::path& file, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(CacheWriteTurn, ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile) {
  using Step = std::function<void(Round&)>;
  const auto b_loaded = [](Round& s) {
    ASSERT_TRUE(s.load(kNames, s.b));
    ASSERT_TRUE(s.load(kOthers, s.b));
  };
  const auto b_with_all_kinds = [&](Round& s) {
    ASSERT_TRUE(s.load(kChosen, s.b));
    b_loaded(s);
  };
  // The choice of b again, answered from its cache: nothing of the lists is written.
  const auto b_chosen_again = [](Round& s) {
    auto answer = s.load(kChosen, s.b);
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_EQ(answer->names, std::vector<std::string>{"vanilla"});
  };
  const auto a_with_another_mod_loaded = [](Round& s) {
    fs::create_directories(s.a / "mods" / "m2" / "names");
    ASSERT_TRUE(s.load(kNames, s.a));
    ASSERT_TRUE(s.load(kOthers, s.a));
  };
  const auto cleared = [](Round& s) { ASSERT_TRUE(clear_cache_dir(s.paths)); };
  const auto nothing = [](Round&) {};
  // The page's loads that follow a weapons import: a's other lists, each whole.
  const auto a_followed = [](Round& s) {
    for (const auto* kind : {&kNames, &kOthers}) {
      auto answer = s.load(*kind, s.a);
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(answer->names, (std::vector<std::string>{"vanilla", "m1"}));
    }
  };
  struct Case {
    const char* what;
    Step before;          // before the load of a begins
    Step meanwhile;       // while it is held
    const char* skipped;  // the skip line's reason with {a} and {b}, or none: written
    const NamesKind* held = &kNames;
    const char* said_before = nullptr;    // a line printed before the held load answers
    Step after = [](Round&) {};           // once it answered; writes nothing when it skipped
    const char* after_skipped = nullptr;  // the reason each of `after`'s loads gives way
    bool whole = false;                   // written: the cache then holds a's three lists
  };
  // A choice that can no longer answer takes nothing away from a's.
  const auto broken_chosen = [](Round& s) {
    start_log_capture();
    auto failed = s.load(kChosen, s.broken);
    end_log_capture();
    ASSERT_FALSE(failed);
  };
  const auto b_chosen_on_a_full_disk = [](Round& s) {
    set_write_fault_for_testing(
        [](const fs::path& p) { return p.filename() == "chosen.json" ? ENOSPC : 0; });
    auto failed = s.load(kChosen, s.b);
    set_write_fault_for_testing({});
    ASSERT_FALSE(failed);
  };
  const char* const kHit = "[cache] 命中缓存（chosen）\n";
  const char* const kLaterFolder = "缓存已属于之后开始加载的游戏目录（缓存：{b}，本次：{a}）";
  const char* const kCleared = "缓存已在本次加载开始后清除（本次：{a}）";
  const char* const kOtherChoice = "已选择另一游戏目录（选择：{b}，本次：{a}）";
  const Case cases[] = {
      {"a cache of b from before, nothing meanwhile (an import)", b_loaded, nothing, nullptr},
      {"b loaded meanwhile", nothing, b_loaded, kLaterFolder},
      {"b loaded by another program meanwhile", nothing,
       [](Round& s) { run_other_program(s, "CacheWriteTurnProgram.DISABLED_LoadsItsFolder", s.b); },
       kLaterFolder},
      {"b loaded meanwhile over a cache of a", [](Round& s) { ASSERT_TRUE(s.load(kOthers, s.a)); },
       b_loaded, kLaterFolder},
      {"a loaded meanwhile over a cache of b", b_loaded,
       [](Round& s) { ASSERT_TRUE(s.load(kOthers, s.a)); }, nullptr},
      // The player chose a (slow) over a cache of b, then b again before a answered.
      {"b chosen again meanwhile, answered from its cache", b_with_all_kinds, b_chosen_again,
       kLaterFolder, &kChosen, kHit},
      {"b chosen again meanwhile, then its other lists loaded", b_with_all_kinds,
       [&](Round& s) {
         b_chosen_again(s);
         b_loaded(s);
       },
       kLaterFolder, &kChosen, kHit},
      // The same, with b's own loads slower still: a choice under way may yet fail, so a's
      // answer writes, and b's replaces it when it answers; a's other lists give way to b
      // meanwhile.
      {"b chosen again meanwhile, its load still held", b_with_all_kinds,
       [](Round& s) { s.start_held(kChosen, s.b); }, nullptr, &kChosen},
      {"b chosen meanwhile, its load still held, and a's lists loaded after", nothing,
       [](Round& s) { s.start_held(kChosen, s.b); }, nullptr, &kChosen, nullptr, a_followed,
       kOtherChoice},
      // Two windows: the first chose a (slow), the second chose b and loaded all of it; the
      // first then loads a's other lists, as the page does once an import answers.
      {"b chosen and loaded whole by another program meanwhile, then a's lists loaded", nothing,
       [](Round& s) {
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_ChoosesItsFolder", s.b);
         for (const char* list : {"chosen.json", "names.json", "others.json"})
           ASSERT_TRUE(fs::exists(s.cache / list)) << list;
       },
       kLaterFolder, &kChosen, nullptr, a_followed, kOtherChoice},
      // Two windows: the second chose a folder whose weapons cannot be read, or was closed
      // while its import ran; the first's choice of a stands, with what it loads after.
      {"a broken folder chosen by another program meanwhile, its import failed, then a's lists",
       nothing,
       [](Round& s) {
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_ChoosesABrokenFolder", s.broken);
       },
       nullptr, &kChosen, nullptr, a_followed, nullptr, true},
      {"b chosen by another program killed during its import, then a's lists", nothing,
       [](Round& s) {
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_KilledDuringItsImport", s.b, true);
       },
       nullptr, &kChosen, nullptr, a_followed, nullptr, true},
      // One window: a failed import leaves the folder shown the one its lists are written for.
      {"a chosen, then a broken folder's import failed; a's lists",
       [&](Round& s) {
         ASSERT_TRUE(s.load(kChosen, s.a));
         broken_chosen(s);
       },
       nothing, nullptr, &kNames, nullptr, a_followed, nullptr, true},
      {"a chosen, then b's import failed on a full disk; a's lists",
       [&](Round& s) {
         ASSERT_TRUE(s.load(kChosen, s.a));
         b_chosen_on_a_full_disk(s);
       },
       nothing, nullptr, &kNames, nullptr, a_followed, nullptr, true},
      // A choice that answered stands after its program ended.
      {"b imported by another program meanwhile, which then ended; a's lists after", nothing,
       [](Round& s) {
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_ImportsItsFolder", s.b);
       },
       kLaterFolder, &kChosen, nullptr, a_followed, kOtherChoice},
      // A data folder whose counter was written before choices were kept, or was lost: no
      // choice stands.
      {"a cache of b chosen, its counter from before choices were kept",
       [&](Round& s) {
         b_with_all_kinds(s);
         auto counter = read_turn_counter(turn_files(s.cache));
         ASSERT_TRUE(counter);
         ASSERT_TRUE(write_file_with_parent(
             s.counter, "{\n  \"turn\": " + std::to_string(counter->turn) +
                            ",\n  \"cleared\": " + std::to_string(counter->cleared) + "\n}"));
       },
       nothing, nullptr},
      {"a cache of b chosen, cleared",
       [&](Round& s) {
         b_with_all_kinds(s);
         cleared(s);
       },
       nothing, nullptr},
      {"a cache of a chosen, cleared",
       [&](Round& s) {
         ASSERT_TRUE(s.load(kChosen, s.a));
         cleared(s);
       },
       nothing, nullptr},
      // "刷新数据" while an earlier load of the same folder still ran.
      {"a's same list loaded again meanwhile", nothing,
       [](Round& s) { ASSERT_TRUE(s.load(kNames, s.a)); },
       "names 列表已由同一游戏目录之后开始的加载写入（本次：{a}）"},
      {"a's other list loaded meanwhile", nothing,
       [](Round& s) { ASSERT_TRUE(s.load(kOthers, s.a)); }, nullptr},
      // The held load listed a's mods before m2 came.
      {"a loaded meanwhile with another mod", nothing, a_with_another_mod_loaded,
       "缓存已属于同一游戏目录之后开始的加载，mod 组合不同（本次：{a}）"},
      {"b loaded meanwhile, its meta's time then a day back", nothing,
       [&](Round& s) {
         b_loaded(s);
         shift_modified(s.cache / "meta.json", -86400);
       },
       kLaterFolder},
      {"a cache of b whose meta's time lies a day ahead, nothing meanwhile",
       [&](Round& s) {
         b_loaded(s);
         shift_modified(s.cache / "meta.json", 86400);
       },
       nothing, nullptr},
      {"cleared meanwhile", b_loaded, cleared, kCleared},
      {"cleared meanwhile on a first run", nothing, cleared, kCleared},
      {"cleared meanwhile, the cache folder empty when the load began",
       [](Round& s) { fs::create_directories(s.cache); }, cleared, kCleared},
      {"cleared, then b loaded meanwhile", b_loaded,
       [&](Round& s) {
         cleared(s);
         b_loaded(s);
       },
       kLaterFolder},
      {"cleared, then a loaded meanwhile", b_loaded,
       [&](Round& s) {
         cleared(s);
         ASSERT_TRUE(s.load(kOthers, s.a));
       },
       kCleared},
      // A turn taken is never handed out again, even when the counter is lost: the cache's own
      // turns count.
      {"after a program killed once its load began, and the counter lost",
       [&](Round& s) {
         b_loaded(s);
         run_other_program(s, "CacheWriteTurnProgram.DISABLED_KilledOnceItsLoadBegan", s.b, true);
         ASSERT_TRUE(fs::remove(s.counter));
       },
       nothing, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Round s;
    start_log_capture();
    c.before(s);
    auto late = s.hold.start(s.paths, *c.held, s.a);
    c.meanwhile(s);
    const std::string before = end_log_capture();
    if (c.said_before) {
      EXPECT_THAT(before, HasSubstr(c.said_before));
    }
    const auto files_before = cache_files(s.cache);
    start_log_capture();
    s.hold.release(s.a.string());
    auto& answer = late->join();
    c.after(s);
    const std::string out = end_log_capture();

    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->names, (std::vector<std::string>{"vanilla", "m1"}));
    const std::string held_name(c.held->name);
    const auto line = [&](const char* reason) {
      std::string text = std::string("[cache] 跳过写入：") + reason + "\n";
      for (auto [mark, dir] : {std::pair{"{a}", s.a}, std::pair{"{b}", s.b}})
        if (auto at = text.find(mark); at != std::string::npos) text.replace(at, 3, dir.string());
      return text;
    };
    if (c.after_skipped) {
      EXPECT_THAT(out, HasSubstr(line(c.after_skipped)));
    }
    if (c.skipped) {
      EXPECT_THAT(out, HasSubstr(line(c.skipped)));
      EXPECT_EQ(cache_files(s.cache), files_before);
    } else {
      EXPECT_EQ(count_of(out, "跳过写入"), c.after_skipped ? 2u : 0u) << out;
      EXPECT_EQ(s.meta_folder(), s.a.string());
      start_log_capture();
      auto cached = s.boot(*c.held);
      end_log_capture();
      ASSERT_TRUE(cached) << cached.error().message;
      EXPECT_EQ(cached->names, answer->names);
      for (const auto* kind :
           c.whole ? std::span(kAllKinds) : std::span<const NamesKind* const>{}) {
        start_log_capture();
        auto list = s.boot(*kind);
        end_log_capture();
        ASSERT_TRUE(list) << kind->name << ": " << list.error().message;
        EXPECT_EQ(list->names, answer->names) << kind->name;
      }
    }
    // The count line of the write is printed only when it wrote.
    EXPECT_EQ(
        out.find("[" + held_name + "] cache written, " + held_name + "=2\n") != std::string::npos,
        !c.skipped);
  }
}

// The old folder's load began first, but the new folder's answers last: the new one writes.
TEST(CacheWriteTurn, AnOlderLoadThatAnswersFirstDoesNotHoldBackTheNewerOne) {
  TurnSetup s;
  start_log_capture();
  LoadHold hold;
  auto old_load = hold.start(s.paths, kNames, s.a);
  auto new_load = hold.start(s.paths, kOthers, s.b);
  hold.release(s.a.string());
  ASSERT_TRUE(old_load->join());
  EXPECT_EQ(s.meta_folder(), s.a.string());
  hold.release(s.b.string());
  ASSERT_TRUE(new_load->join());
  const std::string out = end_log_capture();
  EXPECT_THAT(out, Not(HasSubstr("跳过写入")));
  EXPECT_EQ(s.meta_folder(), s.b.string());
  // The newer folder's write took the older folder's list along.
  EXPECT_FALSE(fs::exists(s.cache / "names.json"));
  EXPECT_TRUE(fs::exists(s.cache / "others.json"));
}

// The other programs of ALateLoadWritesOnlyWhenNothingNewerCameMeanwhile, on its data folder.

// Loads both kinds of its folder.
TEST(CacheWriteTurnProgram, DISABLED_LoadsItsFolder) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  ASSERT_TRUE(load_list(p->paths, kNames, p->dir));
  ASSERT_TRUE(load_list(p->paths, kOthers, p->dir));
}

// Chooses its folder and loads its other lists, as a window does after an import.
TEST(CacheWriteTurnProgram, DISABLED_ChoosesItsFolder) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  for (const auto* kind : kAllKinds) ASSERT_TRUE(load_list(p->paths, *kind, p->dir));
}

// Imports its folder and ends.
TEST(CacheWriteTurnProgram, DISABLED_ImportsItsFolder) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  ASSERT_TRUE(load_list(p->paths, kChosen, p->dir));
}

// Chooses a folder whose scan fails.
TEST(CacheWriteTurnProgram, DISABLED_ChoosesABrokenFolder) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  auto failed = load_list(p->paths, kChosen, p->dir);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message, HasSubstr("无法读取："));
}

// Dies as a closed window's program would, once its import took its turn.
TEST(CacheWriteTurnProgram, DISABLED_KilledDuringItsImport) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  set_load_start_hook_for_testing([](std::string_view, const std::string&) { ::raise(SIGKILL); });
  (void)load_list(p->paths, kChosen, p->dir);
  FAIL() << "the load went on";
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
