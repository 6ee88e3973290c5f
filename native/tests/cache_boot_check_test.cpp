// The start-up check reads the stored game folder outside the cache lock: while that folder
// hangs (a stuck mount), imports in this program and in another answer and write, and the
// check, once the folder answers, answers what the cache holds by then.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "log_capture.hpp"
#include "turn_loads.hpp"
#include "without_rights.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;

namespace {

// Only a guard: a step still unanswered after it waits for the hung check.
constexpr auto kHangGuard = std::chrono::minutes(2);

// A cache of a, and a start whose check of a hangs until the test lets it go. `without_rights`:
// the start runs as a user whom permission bits keep out.
struct HungStart : TurnSetup {
  LoadHold hold{set_stored_folder_check_hook_for_testing};
  std::future<Result<NamesList>> start;
  std::string a_hash;  // a's fingerprint as the cache keeps it

  explicit HungStart(bool without_rights = false) {
    start_log_capture();
    EXPECT_EQ(said(load(kChosen, a)), "ok vanilla m1");
    a_hash = compute_env_hash(a.string()).value_or("<none>");
    hold.arm(a.string());
    start = std::async(std::launch::async, [this, without_rights] {
      if (without_rights) thread_without_rights();
      return boot(kChosen);
    });
    hold.wait_held(a.string());
    end_log_capture();
  }
  ~HungStart() {
    hold.release_all();
    if (start.valid()) start.wait();
  }
  // Runs `step` while the check hangs. A step that waits for the check fails the test, and the
  // check is let go so that the step ends.
  void meanwhile(const std::function<void()>& step) {
    start_log_capture();
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(kHangGuard) != std::future_status::ready) {
      hold.release_all();
      ADD_FAILURE() << "a step waited for the start-up check of a folder that hangs";
    }
    done.get();
    end_log_capture();
  }
  // The start's answer once the folder answers, and the lines it printed from then on.
  std::pair<std::string, std::string> released() {
    start_log_capture();
    hold.release(a.string());
    std::string answer = said(start.get());
    return {std::move(answer), end_log_capture()};
  }
  // `text` with {a}, {b}, {cache}, and a's fingerprint as cached, {a_hash}, and as it is now,
  // {a_now}, filled in.
  std::string filled(std::string text) const {
    const std::string a_now = compute_env_hash(a.string()).value_or("<none>");
    for (auto [mark, value] : {std::pair{"{a}", a.string()}, std::pair{"{b}", b.string()},
                               std::pair{"{cache}", cache.string()}, std::pair{"{a_hash}", a_hash},
                               std::pair{"{a_now}", a_now}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, std::string_view(mark).size(), value);
    return text;
  }
};

const char* const kHitA = "[cache][boot] 直接使用有效缓存（chosen，目录：{a}）\n";
const char* const kHitB = "[cache][boot] 直接使用有效缓存（chosen，目录：{b}）\n";
const char* const kMissing =
    "[cache] 启动校验：缓存文件不存在 meta:{cache}/meta.json data:{cache}/chosen.json\n";

TEST(CacheBootCheck, ImportsAnswerAndWriteWhileTheStoredFolderHangs) {
  HungStart s;
  // CacheWriteTurn's second program: imports its folder and ends.
  s.meanwhile(
      [&] { run_other_program(s, "CacheWriteTurnProgram.DISABLED_ImportsItsFolder", s.c); });
  EXPECT_EQ(s.meta_folder(), s.c.string());
  s.meanwhile([&] { EXPECT_EQ(said(s.load(kChosen, s.b)), "ok vanilla"); });
  EXPECT_EQ(s.meta_folder(), s.b.string());

  // The hung check, once a answers, finds the newest choice's cache, and leaves it so.
  const auto [answer, lines] = s.released();
  EXPECT_EQ(answer, "ok vanilla");
  EXPECT_EQ(lines, s.filled(kHitB));
  EXPECT_EQ(s.meta_folder(), s.b.string());
  start_log_capture();
  const std::string again = said(s.boot(kChosen));
  EXPECT_EQ(end_log_capture(), s.filled(kHitB));
  EXPECT_EQ(again, "ok vanilla");
}

TEST(CacheBootCheck, TheReleasedCheckAnswersWhatTheCacheHoldsByThen) {
  using Step = std::function<void(HungStart&)>;
  const Step import_b = [](HungStart& s) { ASSERT_EQ(said(s.load(kChosen, s.b)), "ok vanilla"); };
  const Step clear = [](HungStart& s) { ASSERT_EQ(said(clear_cache_dir(s.paths)), "ok"); };
  struct Case {
    const char* what;
    Step meanwhile;
    const char* answer;  // with {a}, {b}, {cache}
    std::string lines;   // every line the check prints once released
  };
  const Case cases[] = {
      {"nothing", [](HungStart&) {}, "ok vanilla m1", kHitA},
      // A write of the same installation meanwhile changes nothing the check decided.
      {"a's other list written", [](HungStart& s) { ASSERT_TRUE(s.load(kNames, s.a)); },
       "ok vanilla m1", kHitA},
      {"b imported", import_b, "ok vanilla", kHitB},
      {"cleared", clear, "NEED_GAME_DIR", kMissing},
      {"cleared, then b imported",
       [&](HungStart& s) {
         clear(s);
         import_b(s);
       },
       "ok vanilla", kHitB},
      // The newer folder is checked in its turn, not taken on trust.
      {"b imported, then b gone",
       [&](HungStart& s) {
         import_b(s);
         fs::remove_all(s.b);
       },
       "游戏目录不存在：{b}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HungStart s;
    s.meanwhile([&] { c.meanwhile(s); });
    const auto [answer, lines] = s.released();
    EXPECT_EQ(answer, s.filled(c.answer));
    EXPECT_EQ(lines, s.filled(c.lines));
  }
}

// The stored folder changed while its check was under way: that check cannot vouch for it, yet
// what the start answers is what the cache holds by then. Only when it still holds a's lists
// does the start answer the check's verdict on a.
TEST(CacheBootCheck, AFolderThatChangedDuringItsCheckIsAnsweredByTheCacheAsItIsThen) {
  using Step = std::function<void(HungStart&)>;
  struct Change {
    const char* what;
    Step make;
    bool without_rights;  // the start runs as a user whom permission bits keep out
    const char* answer;   // when the cache still holds a's lists, with HungStart's marks
    const char* lines;    // the check's of a
  };
  const Change changes[] = {
      {"a removed", [](HungStart& s) { fs::remove_all(s.a); }, false, "游戏目录不存在：{a}", ""},
      {"a given a mod", [](HungStart& s) { fs::create_directories(s.a / "mods" / "m2"); }, false,
       "NEED_GAME_DIR",
       "[cache][boot] 环境已变化（mods/目录变动）→ 忽略缓存\n  meta.env_hash={a_hash}\n"
       "  curr.env_hash={a_now}\n"},
      {"a's mods unreadable", [](HungStart& s) { ::chmod((s.a / "mods").c_str(), 0); }, true,
       "Permission denied", ""},
      // Gone once its shape would have been looked at before its mods: it is still named.
      {"a removed as its mods are listed",
       [](HungStart& s) {
         set_stored_folder_listing_hook_for_testing([a = s.a](const std::string& dir) {
           if (dir == a.string()) fs::remove_all(a);
         });
       },
       false, "游戏目录不存在：{a}", ""},
  };
  struct Meanwhile {
    const char* what;
    Step step;
    const char* answer;  // none: the change's own
    const char* lines;   // after the change's
  };
  const Meanwhile meanwhile[] = {
      {"nothing else", [](HungStart&) {}, nullptr, ""},
      {"b imported", [](HungStart& s) { ASSERT_EQ(said(s.load(kChosen, s.b)), "ok vanilla"); },
       "ok vanilla", kHitB},
      {"cleared", [](HungStart& s) { ASSERT_EQ(said(clear_cache_dir(s.paths)), "ok"); },
       "NEED_GAME_DIR", kMissing},
  };
  for (const auto& change : changes)
    for (const auto& other : meanwhile) {
      SCOPED_TRACE(std::string(change.what) + ", " + other.what);
      HungStart s(change.without_rights);
      s.meanwhile([&] {
        other.step(s);
        change.make(s);
      });
      const auto [answer, lines] = s.released();
      set_stored_folder_listing_hook_for_testing({});
      ::chmod((s.a / "mods").c_str(), 0755);
      EXPECT_EQ(answer, s.filled(other.answer ? other.answer : change.answer));
      EXPECT_EQ(lines, s.filled(std::string(change.lines) + other.lines));
    }
}

}  // namespace
