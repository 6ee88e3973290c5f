// Whatever order two windows' imports answer, fail or end in, the next start opens the newest
// choice that answered: its weapons from the cache, and its other lists written for it. The
// record of the choice never names a folder other than the one the cache holds. Two windows
// are two programs on one data folder; each import here is held once it has begun, and let go,
// broken or killed there, as the test says.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "own_test_program.hpp"
#include "turn_loads.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A guard against a hang only: a program that neither holds its load nor ends.
constexpr int kGuardMs = 300'000;

// b and c with a mod each, so that every folder's list is its own.
struct ChoiceSetup : TurnSetup {
  ChoiceSetup() {
    fs::create_directories(b / "mods" / "mb" / "names");
    fs::create_directories(c / "mods" / "mc" / "names");
  }
  static std::vector<std::string> names_of(const fs::path& dir) {
    return {"vanilla", dir.filename() == "a" ? "m1" : "m" + dir.filename().string()};
  }
  // Its scan now fails, as a folder broken after it was chosen.
  void break_folder(const fs::path& dir) {
    fs::create_directories(dir / "voidfarer-core" / "names" / "unreadable");
  }
  // The player's import of `dir`, followed by its other lists, as the page loads them.
  void imported(const fs::path& dir) {
    for (const auto* kind : kAllKinds) ASSERT_TRUE(load(*kind, dir)) << kind->name;
  }
};

// A start after every program ended: it opens `dir` from the cache, and `dir`'s other lists
// write; the counter's standing choice names the folder the cache holds.
void expect_start_on(ChoiceSetup& s, const fs::path& dir) {
  start_log_capture();
  auto weapons = s.boot(kChosen);
  std::string out = end_log_capture();
  ASSERT_TRUE(weapons) << weapons.error().message << "\n" << out;
  EXPECT_EQ(weapons->names, ChoiceSetup::names_of(dir));
  EXPECT_EQ(s.meta_folder(), dir.string());
  auto counter = read_turn_counter(turn_files(s.cache));
  ASSERT_TRUE(counter);
  auto standing = standing_choice(*counter);
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->dir, dir.string());
  for (const auto* kind : {&kNames, &kOthers}) {
    start_log_capture();
    auto list = s.load(*kind, dir);
    out = end_log_capture();
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_THAT(out, Not(HasSubstr("跳过写入"))) << kind->name;
    EXPECT_THAT(out, HasSubstr("[" + std::string(kind->name) + "] cache written")) << kind->name;
  }
  start_log_capture();
  for (const auto* kind : kAllKinds) {
    auto list = s.boot(*kind);
    ASSERT_TRUE(list) << kind->name << ": " << list.error().message;
    EXPECT_EQ(list->names, ChoiceSetup::names_of(dir)) << kind->name;
  }
  end_log_capture();
}

// Another program that imports its folder and holds the import once it has begun, until it is
// let go or killed; once its import answers, it loads the folder's other lists and ends.
class ChoosingProgram {
 public:
  ChoosingProgram(const ChoiceSetup& s, const fs::path& dir, const char* name)
      : log_(s.scratch.path() / (std::string(name) + ".log")) {
    int go[2], held[2];
    EXPECT_EQ(::pipe2(go, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(held, O_CLOEXEC), 0);
    // Only the other program's ends pass to it.
    ::fcntl(go[0], F_SETFD, 0);
    ::fcntl(held[1], F_SETFD, 0);
    std::vector<std::string> env = other_program_env(s, dir);
    env.push_back("HULLSCOPE_TURN_GO=" + std::to_string(go[0]));
    env.push_back("HULLSCOPE_TURN_HELD=" + std::to_string(held[1]));
    const int started =
        start_own_test("ChoiceOrderProgram.DISABLED_ChoosesWhenLetGo", env, log_, pid_);
    ::close(go[0]);
    ::close(held[1]);
    go_ = go[1];
    held_ = held[0];
    EXPECT_EQ(started, 0);
    pollfd ready{held_, POLLIN, 0};
    char c = 0;
    const bool holds = ::poll(&ready, 1, kGuardMs) == 1 && ::read(held_, &c, 1) == 1;
    EXPECT_TRUE(holds) << "the import was not held\n" << printed();
  }
  ~ChoosingProgram() {
    if (pid_ > 0) kill();
    ::close(go_);
    ::close(held_);
  }
  // Its import goes on; answers what the program printed once it ended.
  std::string let_go() {
    EXPECT_EQ(::write(go_, "g", 1), 1);
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed();
    return printed();
  }
  // As a window closed while its import ran.
  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  std::string printed() const { return read_file_bytes(log_).value_or(""); }

  fs::path log_;
  pid_t pid_ = 0;
  int go_ = -1;
  int held_ = -1;
};

enum class Outcome { answers, fails, killed };

const char* outcome_text(Outcome o) {
  return o == Outcome::answers ? "answers" : o == Outcome::fails ? "fails" : "is killed";
}

void resolve(ChoiceSetup& s, ChoosingProgram& program, const fs::path& dir, Outcome outcome) {
  if (outcome == Outcome::killed) return program.kill();
  if (outcome == Outcome::fails) s.break_folder(dir);
  const std::string printed = program.let_go();
  const std::string want = outcome == Outcome::answers
                               ? "chosen: ok vanilla m" + dir.filename().string()
                               : "chosen: 无法读取：";
  EXPECT_THAT(printed, HasSubstr(want)) << printed;
}

// P chooses b, then Q chooses c, over a cache of a; each import answers, fails or ends with its
// program, P's first or Q's first. The start after opens the newer of the two that answered,
// else a.
TEST(ChoiceOrder, TwoProgramsImportsInEveryOrderEndOnTheNewestThatAnswered) {
  const Outcome outcomes[] = {Outcome::answers, Outcome::fails, Outcome::killed};
  for (Outcome p : outcomes)
    for (Outcome q : outcomes)
      for (bool p_first : {true, false}) {
        // Two programs killed leave the same whichever goes first.
        if (p == Outcome::killed && q == Outcome::killed && !p_first) continue;
        SCOPED_TRACE(std::string("P ") + outcome_text(p) + ", Q " + outcome_text(q) + ", " +
                     (p_first ? "P's first" : "Q's first"));
        ChoiceSetup s;
        start_log_capture();
        s.imported(s.a);
        end_log_capture();
        ChoosingProgram chose_b(s, s.b, "P");
        ChoosingProgram chose_c(s, s.c, "Q");
        if (p_first) {
          resolve(s, chose_b, s.b, p);
          resolve(s, chose_c, s.c, q);
        } else {
          resolve(s, chose_c, s.c, q);
          resolve(s, chose_b, s.b, p);
        }
        const fs::path newest = q == Outcome::answers ? s.c : p == Outcome::answers ? s.b : s.a;
        expect_start_on(s, newest);
      }
}

// One window, on a slow disk: over a cache of a, the player chooses b, c, b, c; the first b
// answers while the others are still under way (the page no longer follows it), and the window
// is closed before any other answers.
TEST(ChoiceOrder, AnAbandonedImportThatAnsweredStandsWhenItsWindowClosed) {
  ChoiceSetup s;
  start_log_capture();
  s.imported(s.a);
  end_log_capture();
  pid_t pid = 0;
  std::vector<std::string> env = other_program_env(s, s.b);
  env.push_back("HULLSCOPE_TURN_OTHER=" + s.c.string());
  ASSERT_EQ(start_own_test("ChoiceOrderProgram.DISABLED_ChoosesFourTimesThenEnds", env,
                           s.scratch.path() / "window.log", pid),
            0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << read_file_bytes(s.scratch.path() / "window.log").value_or("");
  expect_start_on(s, s.b);
}

// Over a cache of a, an import of b answers while a newer import is under way, which then
// fails: b stands.
TEST(ChoiceOrder, AnImportThatAnsweredStandsWhenTheNewerOneFails) {
  struct Case {
    const char* what;
    bool newer_of_a;  // the newer import: a again ("刷新数据"), else c
    bool a_lists_meanwhile;
  };
  const Case cases[] = {
      // One window: the import of b is abandoned for c.
      {"c chosen after b", false, false},
      // One window imports b while another chooses a again, and a third, started on a, loads
      // a's other lists meanwhile: those were written for a choice that had not answered, and
      // keep nothing out.
      {"a chosen again after b, a's other lists loaded meanwhile", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChoiceSetup s;
    const fs::path& newer = c.newer_of_a ? s.a : s.c;
    start_log_capture();
    s.imported(s.a);
    {
      LoadHold hold;
      auto chose_b = hold.start(s.paths, kChosen, s.b);
      auto chose_newer = hold.start(s.paths, kChosen, newer,
                                    c.newer_of_a ? FolderCache::Rescan : FolderCache::Reuse);
      if (c.a_lists_meanwhile) {
        ASSERT_TRUE(s.load(kNames, s.a));
        ASSERT_TRUE(s.load(kOthers, s.a));
      }
      hold.release(s.b.string());
      ASSERT_TRUE(chose_b->join());
      s.break_folder(newer);
      hold.release(newer.string());
      ASSERT_FALSE(chose_newer->join());
    }
    end_log_capture();
    expect_start_on(s, s.b);
  }
}

// Random orders of imports ("刷新数据" among them) and other lists' loads over a, b and c in one
// program, each held once it has begun and let go, to answer or fail, one at a time: once all
// have ended, the start opens the import begun last of those that answered.
TEST(ChoiceOrder, AnyOrderOfLoadsEndsOnTheNewestImportThatAnswered) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 150 && !HasFailure(); ++round) {
    ChoiceSetup s;
    start_log_capture();
    s.imported(s.a);
    std::string story = "round " + std::to_string(round) + ":";
    fs::path newest = s.a;
    int newest_order = -1;
    {
      struct Held {
        std::unique_ptr<Background> load;
        fs::path dir;
        bool choice;
        int order;  // when it began, and so took its turn
      };
      LoadHold hold;
      std::vector<Held> held;
      const fs::path dirs[] = {s.a, s.b, s.c};
      for (int started = 0, loads = 4 + rng() % 6; started < loads || !held.empty();) {
        if (started < loads && (held.empty() || rng() % 2)) {
          const fs::path& dir = dirs[rng() % 3];
          const unsigned what = rng() % 4;  // an import, a rescan, one of the other lists
          const NamesKind& kind = what < 2 ? kChosen : what == 2 ? kNames : kOthers;
          held.push_back(
              {hold.start(s.paths, kind, dir, what == 1 ? FolderCache::Rescan : FolderCache::Reuse),
               dir, what < 2, started});
          story += " " + std::string(kind.name) + (what == 1 ? "(rescan)" : "") + " " +
                   dir.filename().string() + ";";
          ++started;
          continue;
        }
        // The oldest held load of a folder goes first.
        const fs::path dir = held[rng() % held.size()].dir;
        auto it =
            std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.dir == dir; });
        const bool fails = rng() % 3 == 0;
        if (fails) s.break_folder(dir);
        hold.release(dir.string());
        const bool answered = it->load->join().has_value();
        if (fails) fs::remove_all(dir / "voidfarer-core" / "names" / "unreadable");
        story += std::string(" ") + (answered ? "answered" : "failed") + " " +
                 dir.filename().string() + ";";
        if (it->choice && answered && it->order > newest_order) {
          newest = dir;
          newest_order = it->order;
        }
        held.erase(it);
      }
    }
    end_log_capture();
    SCOPED_TRACE(story);
    expect_start_on(s, newest);
  }
}

// The program of ChoosingProgram: its import is held until the test lets it go.
TEST(ChoiceOrderProgram, DISABLED_ChoosesWhenLetGo) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  const int go = std::atoi(std::getenv("HULLSCOPE_TURN_GO"));
  const int held = std::atoi(std::getenv("HULLSCOPE_TURN_HELD"));
  set_load_start_hook_for_testing([&](std::string_view kind, const std::string&) {
    if (kind != kChosen.name) return;
    char c = 'h';
    ASSERT_EQ(::write(held, &c, 1), 1);
    ASSERT_EQ(::read(go, &c, 1), 1);
  });
  auto answer = load_list(p->paths, kChosen, p->dir);
  std::printf("chosen: %s\n", said(answer).c_str());
  if (answer)
    for (const auto* kind : {&kNames, &kOthers})
      std::printf("%s: %s\n", std::string(kind->name).c_str(),
                  said(load_list(p->paths, *kind, p->dir)).c_str());
  std::fflush(stdout);
}

// The window of AnAbandonedImportThatAnsweredStandsWhenItsWindowClosed: it chooses its folder,
// the other, its own and the other again, lets the first go, and dies once it answered.
TEST(ChoiceOrderProgram, DISABLED_ChoosesFourTimesThenEnds) {
  const auto p = other_program();
  if (!p) GTEST_SKIP() << "started by another test";
  const std::string other = std::getenv("HULLSCOPE_TURN_OTHER");
  LoadHold hold;
  std::vector<std::unique_ptr<Background>> loads;
  for (const std::string& dir : {p->dir, other, p->dir, other})
    loads.push_back(hold.start(p->paths, kChosen, dir));
  hold.release(p->dir);
  ASSERT_TRUE(loads.front()->join());
  ::raise(SIGKILL);
}

}  // namespace
