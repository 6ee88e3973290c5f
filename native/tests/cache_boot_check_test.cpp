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

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;

namespace {

// Only a guard: a step still unanswered after it waits for the hung check.
constexpr auto kHangGuard = std::chrono::minutes(2);

// A cache of a, and a start whose check of a hangs until the test lets it go.
struct HungStart : TurnSetup {
  LoadHold hold{set_stored_folder_check_hook_for_testing};
  std::future<Result<NamesList>> start;

  HungStart() {
    start_log_capture();
    EXPECT_EQ(said(load(kChosen, a)), "ok vanilla m1");
    hold.arm(a.string());
    start = std::async(std::launch::async, [this] { return boot(kChosen); });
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
  // `text` with {a}, {b} and {cache} filled in.
  std::string filled(std::string text) const {
    for (auto [mark, path] :
         {std::pair{"{a}", a}, std::pair{"{b}", b}, std::pair{"{cache}", cache}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, std::string_view(mark).size(), path.string());
    return text;
  }
};

const char* const kHitA = "[cache][boot] 直接使用有效缓存（chosen，目录：{a}）\n";
const char* const kHitB = "[cache][boot] 直接使用有效缓存（chosen，目录：{b}）\n";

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
      {"cleared", clear, "NEED_GAME_DIR",
       "[cache] 启动校验：缓存文件不存在 meta:{cache}/meta.json data:{cache}/chosen.json\n"},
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

}  // namespace
