// A cache folder that cannot be listed is never taken as empty, and a cache file that cannot be
// written is named in the failure; either way the old cache stays whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "log_capture.hpp"
#include "turn_loads.hpp"
#include "without_rights.hpp"

namespace fs = std::filesystem;
using namespace hullscope::common;
using namespace hullscope::testing_support;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A cache of a with all three lists.
void cache_of_a(TurnSetup& s) {
  start_log_capture();
  for (const auto* kind : kAllKinds) ASSERT_TRUE(s.load(*kind, s.a));
  end_log_capture();
}

// The program may add files to the cache folder and remove them, but not list it.
TEST(CacheWriteFaults, ACacheFolderThatCannotBeListedIsNeverTakenAsEmpty) {
  TurnSetup s;
  ::chmod(s.scratch.path().c_str(), 0755);
  cache_of_a(s);
  open_to_child(s.data);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(s.cache.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(s.cache.c_str(), 0300), 0);
  const auto files_before = cache_files(s.cache);
  const auto run = [&](const std::function<std::string()>& calls) {
    return run_without_rights([&] {
      start_log_capture();
      std::string text = calls();
      const std::string out = end_log_capture();
      if (out.find("已清理缓存目录") != std::string::npos) text += "<said it cleared>\n";
      if (out.find("跳过写入") != std::string::npos) text += "<a write gave way>\n";
      return text;
    });
  };
  const std::string unlisted = "无法列出缓存目录：" + s.cache.string() + "：Permission denied";
  EXPECT_EQ(run([&] {
              return "clear: " + said(clear_cache_dir(s.paths)) +
                     "\nimport b: " + said(s.load(kChosen, s.b)) + "\n";
            }),
            "clear: " + unlisted + "\nimport b: " + unlisted + "\n");
  EXPECT_EQ(cache_files(s.cache), files_before);
  // The failed import is no choice: a's lists still write for a.
  EXPECT_EQ(run([&] { return "a's names: " + said(s.load(kNames, s.a)) + "\n"; }),
            "a's names: ok vanilla m1\n");
  ::chmod(s.cache.c_str(), 0755);
  EXPECT_EQ(s.meta_folder(), s.a.string());
  start_log_capture();
  for (const auto* kind : kAllKinds) EXPECT_EQ(said(s.boot(*kind)), "ok vanilla m1") << kind->name;
  end_log_capture();
}

// The disk fills up at one file of an import of b over a cache of a.
TEST(CacheWriteFaults, AFullDiskNamesTheFileAndKeepsTheOldCache) {
  struct Case {
    const char* file;
    const char* failure;  // before "<path>：No space left on device"
  };
  const Case cases[] = {
      {"meta.json", "无法写入缓存："},
      {"chosen.json", "无法写入缓存："},
      {"replace.pending", "无法写入缓存："},
      {"turns.json", "无法记录加载顺序："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TurnSetup s;
    cache_of_a(s);
    const auto files_before = cache_files(s.cache);
    set_write_fault_for_testing(
        [&](const fs::path& p) { return p.filename() == c.file ? ENOSPC : 0; });
    start_log_capture();
    const std::string answer = said(s.load(kChosen, s.b));
    end_log_capture();
    set_write_fault_for_testing({});
    EXPECT_EQ(answer,
              std::string(c.failure) + (s.cache / c.file).string() + "：No space left on device");
    EXPECT_EQ(cache_files(s.cache), files_before);
    start_log_capture();
    for (const auto* kind : kAllKinds) EXPECT_EQ(said(s.boot(*kind)), "ok vanilla m1");
    end_log_capture();
  }
}

}  // namespace
