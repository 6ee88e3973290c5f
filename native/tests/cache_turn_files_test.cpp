// The files that keep the order of loads never stop the cache: a damaged turn is named and
// replaced, a turn file that cannot be read or replaced is named in the failure, a load that
// needs no write still answers from the cache, and a clearing says when it did not clear.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "turn_loads.hpp"
#include "without_rights.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The lines of `out` that start with `start`, each with its line feed.
std::string lines_starting(const std::string& out, std::string_view start) {
  std::string found;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    if (std::string_view(out).substr(at, end - at).starts_with(start))
      found += out.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return found;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A cache of a with all three lists.
void cache_of_a(TurnSetup& s) {
  start_log_capture();
  for (const auto* kind : kAllKinds) ASSERT_TRUE(s.load(*kind, s.a));
  end_log_capture();
}

// Replaces the first number after `"<member>": ` in `file` with `value`.
void set_member(const fs::path& file, const std::string& member, const std::string& value) {
  auto text = read_text_file(file);
  ASSERT_TRUE(text);
  const std::regex number("\"" + member + "\": -?[0-9]+");
  ASSERT_TRUE(std::regex_search(*text, number)) << *text;
  const std::string changed = std::regex_replace(*text, number, "\"" + member + "\": " + value,
                                                 std::regex_constants::format_first_only);
  ASSERT_TRUE(write_file_with_parent(file, changed));
}

TEST(CacheTurnFiles, ADamagedTurnIsNamedOnceAndReplacedAndTheCacheGoesOn) {
  struct Member {
    const char* what;
    bool in_counter;     // else in turns.json
    const char* member;  // a list's turn is the first "turn" of turns.json
  };
  const Member members[] = {
      {"the counter's turn", true, "turn"},     {"the counter's clearing", true, "cleared"},
      {"the counter's choice", true, "chosen"}, {"the cache's newest choice", false, "chosen"},
      {"a list's turn", false, "turn"},
  };
  const std::string bound = std::to_string(kMaxTurn);
  // Both sides of the 64-bit limit's edge, just past the largest turn, below zero, no integer;
  // and the largest turn itself.
  const std::vector<std::string> values = {"9223372036854775807",
                                           "9223372036854775806",
                                           "9007199254740992",
                                           "-1",
                                           "1.5",
                                           "\"7\"",
                                           bound};
  for (const auto& m : members)
    for (const auto& value : values) {
      SCOPED_TRACE(std::string(m.what) + " = " + value);
      TurnSetup s;
      cache_of_a(s);
      const fs::path file = m.in_counter ? s.counter : s.turns;
      set_member(file, m.member, value);

      // An import of another folder writes it, and a start opens it.
      start_log_capture();
      EXPECT_EQ(said(s.load(kChosen, s.b)), "ok vanilla");
      std::string out = end_log_capture();
      EXPECT_THAT(out, Not(HasSubstr("跳过写入")));
      EXPECT_EQ(s.meta_folder(), s.b.string());
      const std::string named = "[cache][warn] 忽略损坏的加载顺序文件: " + file.string() + " → ";
      const std::string restarted =
          "[cache] 加载顺序已到上限，从 1 重新开始: " + s.counter.string();
      // The largest turn itself is no damage: the order starts again past it.
      EXPECT_EQ(count_of(out, named), value == bound ? 0u : 1u) << out;
      EXPECT_EQ(count_of(out, restarted), value == bound ? 1u : 0u) << out;
      start_log_capture();
      EXPECT_EQ(said(s.boot(kChosen)), "ok vanilla");
      EXPECT_EQ(said(clear_cache_dir(s.paths)), "ok");

      // Then all three lists of a third folder are written.
      for (const auto* kind : kAllKinds) EXPECT_EQ(said(s.load(*kind, s.c)), "ok vanilla");
      for (const auto* kind : kAllKinds) EXPECT_EQ(said(s.boot(*kind)), "ok vanilla");
      out = end_log_capture();
      EXPECT_THAT(out, Not(HasSubstr("跳过写入")));
      EXPECT_THAT(out, Not(HasSubstr("忽略损坏")));
      EXPECT_EQ(s.meta_folder(), s.c.string());
    }
}

// What a program answers on a cache of a when the order cannot be recorded: the cached folder
// chosen again, a scan of it, an import of another folder (each with its warnings); then a
// clearing.
std::string answers_of_loads(TurnSetup& s) {
  std::string text;
  const std::pair<const char*, std::function<Result<NamesList>()>> loads[] = {
      {"cached a", [&] { return s.load(kChosen, s.a); }},
      {"scan a", [&] { return s.load(kNames, s.a); }},
      {"import b", [&] { return s.load(kChosen, s.b); }},
  };
  for (const auto& [what, load] : loads) {
    start_log_capture();
    const std::string answer = said(load());
    const std::string out = end_log_capture();
    text += std::string(what) + ": " + answer + "\n" + lines_starting(out, "[cache][warn] ");
  }
  return text;
}
std::string answer_of_clearing(TurnSetup& s) {
  start_log_capture();
  const std::string answer = said(clear_cache_dir(s.paths));
  end_log_capture();
  return "clear: " + answer + "\n";
}

TEST(CacheTurnFiles, ATurnFileThatCannotServeIsNamedAndTheCachedFolderStillAnswers) {
  struct Case {
    const char* what;
    std::function<void(TurnSetup&)> make;
    std::function<void(TurnSetup&)> undo;
    bool without_rights;
    fs::path TurnSetup::*file;
    const char* why;
    bool clearing_repairs;
  };
  const auto none = [](TurnSetup&) {};
  const auto folder_at = [](fs::path TurnSetup::*file) {
    return [file](TurnSetup& s) {
      ASSERT_TRUE(fs::remove(s.*file));
      fs::create_directories(s.*file / "inside");
    };
  };
  const Case cases[] = {
      {"a folder in place of the counter", folder_at(&TurnSetup::counter), none, false,
       &TurnSetup::counter, "Is a directory", false},
      {"a folder in place of the cache's turns", folder_at(&TurnSetup::turns), none, false,
       &TurnSetup::turns, "Is a directory", true},
      {"a full disk",
       [](TurnSetup&) { set_write_fault_for_testing([](const fs::path&) { return ENOSPC; }); },
       [](TurnSetup&) { set_write_fault_for_testing({}); }, false, &TurnSetup::counter,
       "No space left on device", false},
      {"a data folder this program may not write",
       [](TurnSetup& s) {
         close_to_child(s.data);
         close_to_child(s.cache);
       },
       [](TurnSetup& s) {
         ::chmod(s.data.c_str(), 0755);
         ::chmod(s.cache.c_str(), 0755);
       },
       true, &TurnSetup::counter, "Permission denied", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TurnSetup s;
    ::chmod(s.scratch.path().c_str(), 0755);
    cache_of_a(s);
    c.make(s);
    const auto files_before = cache_files(s.cache);
    const auto run = [&](auto calls) {
      return c.without_rights ? run_without_rights([&] { return calls(s); }) : calls(s);
    };
    const std::string loads = run(answers_of_loads);
    const std::string failure = "无法记录加载顺序：" + (s.*c.file).string() + "：" + c.why;
    EXPECT_EQ(loads, "cached a: ok vanilla m1\n[cache][warn] 无法记录本次选择，仍使用缓存：" +
                         failure + "\nscan a: " + failure + "\nimport b: " + failure + "\n");
    EXPECT_EQ(cache_files(s.cache), files_before);
    const std::string cleared = run(answer_of_clearing);
    if (c.clearing_repairs) {
      EXPECT_EQ(cleared, "clear: ok\n");
      c.undo(s);
      start_log_capture();
      EXPECT_EQ(said(s.load(kChosen, s.b)), "ok vanilla");
      end_log_capture();
    } else {
      EXPECT_EQ(cleared, "clear: " + failure + "\n");
      EXPECT_EQ(cache_files(s.cache), files_before);
      c.undo(s);
    }
  }
}

TEST(CacheTurnFiles, AClearingThatLeavesTheMetaOrAListFailsNamingThem) {
  struct Case {
    const char* what;
    std::function<void(TurnSetup&)> make;
    std::vector<std::string> stayed;  // in the cache folder: what the failure names
    std::vector<std::string> kept;    // what stays besides
    const char* why = "Permission denied";
    bool root_only = false;
  };
  const Case cases[] = {
      {"a cache folder this program may not write",
       [](TurnSetup& s) { close_to_child(s.cache); },
       {"chosen.json", "meta.json", "names.json", "others.json"},
       {"turns.json"}},
      // A folder anyone may add to, where only the owner of a file may remove it.
      {"a meta file of another user's in a shared folder",
       [](TurnSetup& s) {
         for (const auto& e : fs::directory_iterator(s.cache))
           if (e.path().filename() != "meta.json")
             (void)!::chown(e.path().c_str(), kNobody, kNobody);
         ::chmod(s.cache.c_str(), 01777);
       },
       {"meta.json"},
       {},
       "Operation not permitted",
       true},
      // A backup keeps no cache in use: what cannot go of it is left, and the clearing succeeds.
      {"a backup that cannot be removed",
       [](TurnSetup& s) {
         const fs::path inner = s.cache / "names.json.bak" / "inner";
         fs::create_directories(inner);
         ASSERT_TRUE(write_file_with_parent(inner / "x", "x"));
         open_to_child(s.cache);
         open_to_child(s.cache / "names.json.bak");
         close_to_child(inner);
       },
       {},
       {"names.json.bak"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_only && ::geteuid() != 0) continue;
    TurnSetup s;
    ::chmod(s.scratch.path().c_str(), 0755);
    cache_of_a(s);
    open_to_child(s.data);
    c.make(s);
    const std::string cleared = run_without_rights([&] { return answer_of_clearing(s); });
    std::string expected = "ok";
    if (!c.stayed.empty()) {
      expected = "未能删除缓存文件：";
      for (size_t i = 0; i < c.stayed.size(); ++i)
        expected += (i ? "，" : "") + (s.cache / c.stayed[i]).string() + "：" + c.why;
    }
    EXPECT_EQ(cleared, "clear: " + expected + "\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.cache)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> both = c.stayed;
    both.insert(both.end(), c.kept.begin(), c.kept.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(left, both);
    // The clearing's turn stays recorded: no load begun before it writes afterwards.
    auto counter = read_turn_counter(turn_files(s.cache));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->cleared, counter->turn);
    for (const auto& p : fs::recursive_directory_iterator(s.scratch.path()))
      ::chmod(p.path().c_str(), 0755);
    ::chmod(s.cache.c_str(), 0755);
  }
}

}  // namespace
