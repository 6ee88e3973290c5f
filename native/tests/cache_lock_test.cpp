// Another program on the same data folder holding the cache's lock, stopped or stuck: cache
// calls fail in time with a text saying so, and the commands that need no cache answer
// meanwhile. Whatever stands at "cache.lock" in place of a plain file is replaced, and where
// it cannot be, nothing is written without the lock.
#include "common/files/cache_lock.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "log_capture.hpp"
#include "names_list.hpp"
#include "task_threads.hpp"
#include "weapon/records.hpp"
#include "without_rights.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
using hullscope::testing_support::CommandEnv;
using hullscope::testing_support::Finished;
using hullscope::testing_support::Holds;
using hullscope::testing_support::PendingCall;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kBusy(common::kCacheBusyText);
const common::CacheMeta kMeta{"g", "h", 1};

// Another program holding the cache's lock: a child process that takes the advisory lock `op`
// on the file and keeps it until it is released (killed), or until the test process ends.
class LockHolder {
 public:
  LockHolder(const fs::path& file, int op) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    std::fflush(stdout);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT, 0644);
      const char held = fd >= 0 && ::flock(fd, op) == 0 ? '1' : '0';
      (void)!::write(ready[1], &held, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = '0';
    if (pid_ > 0) (void)!::read(ready[0], &held, 1);
    ::close(ready[0]);
    held_ = held == '1';
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

std::string folder_args(const fs::path& dir) {
  return nlohmann::json{{"args", {{"gameDir", dir.string()}}}}.dump();
}

// Whether the call has answered within `seconds`, without waiting for the task's end.
bool answered_within(const PendingCall& call, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock lock(call.answers->mutex);
  return call.answers->cv.wait_until(lock, deadline,
                                     [&] { return !call.answers->replies.empty(); });
}

bool answered(const PendingCall& call) {
  std::lock_guard lock(call.answers->mutex);
  return !call.answers->replies.empty();
}

class CacheLockCalls : public CommandEnv {
 protected:
  void SetUp() override {
    CommandEnv::SetUp();
    game_ = root_ / "game";
    fs::copy(HULLSCOPE_SAMPLE_GAME, game_, fs::copy_options::recursive);
    common::set_cache_lock_wait_for_testing(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    common::set_cache_lock_wait_for_testing(common::kCacheLockWait);
    CommandEnv::TearDown();
  }

  // The call's answer, its lines kept out of the test's output.
  Finished quiet(std::string_view name, std::string args = "{}") const {
    hullscope::testing_support::start_log_capture();
    Finished f = call(name, std::move(args));
    hullscope::testing_support::end_log_capture();
    EXPECT_EQ(f.answers, 1u) << name;
    return f;
  }

  fs::path data() const { return data_home_ / "hullscope"; }
  fs::path lock_file() const { return data() / "cache.lock"; }

  fs::path game_;  // the test's own copy of the sample game, under the test's folder
};

struct CacheCall {
  std::string name;
  std::string args;
  std::string prefix;  // of the failure text, before the cause
  bool writes;         // fails beside a program that only reads
};

// Every command that takes the cache's lock.
std::vector<CacheCall> cache_calls(const fs::path& game) {
  return {
      {"load_data", "{}", "", false},
      {"load_ships", "{}", "", false},
      {"get_cached_meta", "{}", "", false},
      {"tune_weights", "{}", "加载武器数据失败: ", false},
      // Answered from its cache, it still records its turn and its choice.
      {"load_from_dir", folder_args(game), "", true},
      {"load_ships_from_dir", folder_args(game), "", true},
      {"load_fighters_from_dir", folder_args(game), "", true},
      {"clear_cache", "{}", "", true},
  };
}

TEST_F(CacheLockCalls, AHeldLockFailsEveryCacheCallInTimeWithItsCause) {
  const std::vector<CacheCall> calls = cache_calls(game_);
  ASSERT_TRUE(quiet("load_from_dir", folder_args(game_)).reply.ok);
  const fs::path meta = cache_dir() / "meta.json";
  const std::string meta_before = common::read_file_bytes(meta).value_or("<absent>");

  {
    LockHolder writer(lock_file(), LOCK_EX);
    ASSERT_TRUE(writer.held());
    for (const auto& c : calls) {
      auto f = quiet(c.name, c.args);
      EXPECT_FALSE(f.reply.ok) << c.name;
      EXPECT_EQ(f.reply.body, c.prefix + kBusy) << c.name;
    }
  }
  {
    LockHolder reader(lock_file(), LOCK_SH);
    ASSERT_TRUE(reader.held());
    for (const auto& c : calls) {
      auto f = quiet(c.name, c.args);
      if (c.writes)
        EXPECT_EQ(f.reply.body, c.prefix + kBusy) << c.name;
      else
        EXPECT_THAT(f.reply.body, Not(HasSubstr(kBusy))) << c.name;
    }
  }
  EXPECT_EQ(common::read_file_bytes(meta).value_or("<absent>"), meta_before);
  // Once the other program lets go, every call gets through again.
  for (const auto& c : calls) EXPECT_THAT(quiet(c.name, c.args).reply.body, Not(HasSubstr(kBusy)));
}

TEST_F(CacheLockCalls, CommandsWithoutTheCacheAnswerWhileCacheCallsWait) {
  // Long enough that every cache call still waits when the other commands have answered; the
  // lock is released long before.
  common::set_cache_lock_wait_for_testing(std::chrono::seconds(120));
  const fs::path sprite = game_ / "voidfarer-core" / "graphics" / "w.png";
  fs::create_directories(sprite.parent_path());
  std::ofstream(sprite, std::ios::binary) << "\x89PNG";
  auto ctx = ctx_;
  ctx.reveal_file = [](const fs::path&) -> common::Result<void> { return {}; };
  struct Other {
    std::string name, args;
  } others[] = {
      {"read_weapon_sprite",
       nlohmann::json{{"args", {{"gameDir", game_.string()}, {"spritePath", "graphics/w.png"}}}}
           .dump()},
      {"export_csv",
       R"({"rows":[["a"]],"path":)" + nlohmann::json((work_ / "out.csv").string()).dump() + "}"},
      {"reveal_file", nlohmann::json{{"path", sprite.string()}}.dump()},
  };

  fs::create_directories(data());
  LockHolder writer(lock_file(), LOCK_EX);
  ASSERT_TRUE(writer.held());
  hullscope::testing_support::start_log_capture();
  std::vector<PendingCall> waiting;
  // More than there are task threads: the others still find threads of their own.
  for (size_t i = 0; i < 5 * common::kTaskThreads; ++i)
    waiting.push_back(
        hullscope::testing_support::start_command(i % 2 ? "load_data" : "clear_cache", "{}", ctx));
  for (const auto& o : others) {
    auto call = hullscope::testing_support::start_command(o.name, o.args, ctx);
    ASSERT_TRUE(answered_within(call, 30)) << o.name << " got no answer";
    auto f = hullscope::testing_support::finish(std::move(call));
    EXPECT_TRUE(f.reply.ok) << o.name << ": " << f.reply.body;
  }
  size_t early = 0;
  for (const auto& c : waiting) early += answered(c);
  EXPECT_EQ(early, 0u) << "cache calls answered before the lock was free";

  writer.release();
  for (auto& c : waiting) {
    auto f = hullscope::testing_support::finish(std::move(c));
    EXPECT_EQ(f.answers, 1u);
    EXPECT_THAT(f.reply.body, Not(HasSubstr(kBusy)));
  }
  hullscope::testing_support::end_log_capture();
}

// A call's wait for the lock counts from the call: one that waited for a task thread behind other
// cache calls as long as the bound fails at once, however many there are.
TEST_F(CacheLockCalls, ACallThatWaitedForAThreadAsLongAsTheBoundFailsAtOnce) {
  const std::vector<CacheCall> calls = cache_calls(game_);
  ASSERT_TRUE(quiet("load_from_dir", folder_args(game_)).reply.ok);
  LockHolder writer(lock_file(), LOCK_EX);
  ASSERT_TRUE(writer.held());
  // As when the first calls of a flood have waited their time: the program has found the lock
  // held by the other program.
  ASSERT_EQ(quiet("get_cached_meta").reply.body, kBusy);
  // Far longer than the guard below: a call that waited for the lock at all would miss it.
  common::set_cache_lock_wait_for_testing(std::chrono::minutes(10));
  // The threads cache calls may take, kept by tasks the test holds, as calls waiting would.
  Holds share;
  for (unsigned i = 0; i < common::kCacheTaskThreads; ++i)
    common::post_task(share.held(), common::TaskKind::cache);
  ASSERT_TRUE(share.wait_begun(common::kCacheTaskThreads));

  hullscope::testing_support::start_log_capture();
  std::vector<PendingCall> queued;
  for (size_t i = 0; i < 5 * common::kTaskThreads; ++i)
    queued.push_back(start(calls[i % calls.size()].name, calls[i % calls.size()].args));
  size_t early = 0;
  for (const auto& c : queued) early += answered(c);
  EXPECT_EQ(early, 0u) << "cache calls ran past their share of the threads";
  // Their time runs out while they wait for a thread.
  common::add_to_task_waits_for_testing(std::chrono::minutes(10));
  share.release();
  for (size_t i = 0; i < queued.size(); ++i) {
    const CacheCall& c = calls[i % calls.size()];
    ASSERT_TRUE(answered_within(queued[i], 60)) << c.name << " waited for the lock again";
    auto f = hullscope::testing_support::finish(std::move(queued[i]));
    EXPECT_EQ(f.answers, 1u);
    EXPECT_EQ(f.reply.body, c.prefix + kBusy) << c.name;
  }
  hullscope::testing_support::end_log_capture();
}

// An operation of this program that keeps the lock is waited for no longer than another
// program's hold: the calls fail in time, naming this program; but when that operation itself
// waits for another program's lock file, the calls name the other program, the real cause.
TEST_F(CacheLockCalls, AWaitForThisProgramsHoldEndsInTimeWithItsCause) {
  const std::vector<CacheCall> calls = cache_calls(game_);
  ASSERT_TRUE(quiet("load_from_dir", folder_args(game_)).reply.ok);
  const std::string here(common::kCacheBusyHereText);
  {
    auto held = common::CacheLock::take(cache_dir(), common::CacheLock::Mode::alone,
                                        common::CacheLock::call_deadline());
    ASSERT_TRUE(held);
    for (const auto& c : calls)
      EXPECT_EQ(quiet(c.name, c.args).reply.body, c.prefix + here) << c.name;
  }
  {
    LockHolder other(lock_file(), LOCK_EX);
    ASSERT_TRUE(other.held());
    // Far longer than the calls wait: it still waits when they have answered.
    std::thread holder([&] {
      auto held =
          common::CacheLock::take(cache_dir(), common::CacheLock::Mode::alone,
                                  std::chrono::steady_clock::now() + std::chrono::minutes(5));
      EXPECT_TRUE(held) << held.error().message;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!common::cache_lock_holder_waits_for_file_for_testing() &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(common::cache_lock_holder_waits_for_file_for_testing());
    for (const auto& c : calls)
      EXPECT_EQ(quiet(c.name, c.args).reply.body, c.prefix + kBusy) << c.name;
    other.release();
    holder.join();
  }
  for (const auto& c : calls) {
    const std::string body = quiet(c.name, c.args).reply.body;
    EXPECT_THAT(body, Not(HasSubstr(here))) << c.name;
    EXPECT_THAT(body, Not(HasSubstr(kBusy))) << c.name;
  }
}

// Holds the first take that comes to open the lock file, with the process-wide lock held, as a
// slow disk under the data folder would, until released.
class SlowOpen {
 public:
  SlowOpen() {
    common::set_cache_lock_open_hook_for_testing([hold = hold_.held(), armed = armed_] {
      if (armed->exchange(false)) hold();
    });
  }
  ~SlowOpen() {
    hold_.release();
    common::set_cache_lock_open_hook_for_testing({});
  }
  bool wait_reached() { return hold_.wait_begun(1); }
  void release() { hold_.release(); }

 private:
  Holds hold_;
  std::shared_ptr<std::atomic<bool>> armed_ = std::make_shared<std::atomic<bool>>(true);
};

// The busy text names who keeps the call out at that moment: while an operation of this
// program holds the lock, the calls name this program, whatever another program did before,
// unless that operation waits for another program's lock file; a call whose time ran out in the
// queue names the other program when that one holds the lock file now.
TEST_F(CacheLockCalls, TheBusyTextNamesWhoHoldsTheLockNow) {
  ASSERT_TRUE(quiet("load_from_dir", folder_args(game_)).reply.ok);
  const std::string here(common::kCacheBusyHereText);
  struct Case {
    const char* what;
    bool held_before;    // another program held the lock, a call found it so, and it let go
    bool held_now;       // another program holds the lock file meanwhile
    bool file_had;       // this program's operation holds the lock file too, not only opens it
    bool no_time_left;   // the call's time ran out while it waited for a thread
    std::string answer;  // of get_cached_meta
  };
  const Case cases[] = {
      {"another program's hold ended", true, false, false, false, here},
      {"another program's hold ended, the call's time ran out in the queue", true, false, false,
       true, here},
      {"this program holds the lock file, the call's time ran out in the queue", true, false, true,
       true, here},
      {"another program holds it now, the call's time ran out in the queue", false, true, false,
       true, kBusy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(quiet("get_cached_meta").reply.ok);
    if (c.held_before) {
      LockHolder other(lock_file(), LOCK_EX);
      ASSERT_TRUE(other.held());
      ASSERT_EQ(quiet("get_cached_meta").reply.body, kBusy);
    }
    std::optional<LockHolder> other;
    if (c.held_now) {
      other.emplace(lock_file(), LOCK_EX);
      ASSERT_TRUE(other->held());
    }
    hullscope::testing_support::start_log_capture();
    // This program's operation: a lock taken here, or a clearing whose open of the lock file is
    // kept, on a thread of the cache calls' share.
    std::optional<common::Result<common::CacheLock>> own;
    std::optional<SlowOpen> slow;
    PendingCall clearing;
    if (c.file_had) {
      own.emplace(common::CacheLock::take(cache_dir(), common::CacheLock::Mode::alone,
                                          common::CacheLock::call_deadline()));
      ASSERT_TRUE(*own);
    } else {
      slow.emplace();
      clearing = start("clear_cache");
      ASSERT_TRUE(slow->wait_reached()) << "the clearing did not come to open the lock file";
    }

    PendingCall meta;
    if (c.no_time_left) {
      // The rest of the cache calls' share, kept while the call waits for a thread.
      const unsigned rest = common::kCacheTaskThreads - (slow ? 1 : 0);
      Holds share;
      for (unsigned i = 0; i < rest; ++i) common::post_task(share.held(), common::TaskKind::cache);
      ASSERT_TRUE(share.wait_begun(rest));
      meta = start("get_cached_meta");
      common::add_to_task_waits_for_testing(std::chrono::minutes(10));
      share.release();
    } else {
      meta = start("get_cached_meta");
    }
    auto f = hullscope::testing_support::finish(std::move(meta));
    own.reset();
    if (slow) {
      slow->release();
      hullscope::testing_support::finish(std::move(clearing));
    }
    hullscope::testing_support::end_log_capture();
    EXPECT_EQ(f.answers, 1u);
    EXPECT_EQ(f.reply.body, c.answer);
  }
}

// Far more calls than there are task threads, each waiting for the cache's lock while an
// operation of this program or another program keeps it: meanwhile there are never more task
// threads than the bound, and once the lock is let go every call is answered.
TEST_F(CacheLockCalls, CallsWaitingForAHeldLockKeepToTheThreadBound) {
  // No call gives up before the lock is let go, however slow the machine.
  common::set_cache_lock_wait_for_testing(std::chrono::minutes(5));
  ASSERT_TRUE(quiet("load_from_dir", folder_args(game_)).reply.ok);
  const std::string waiting[] = {"load_data", "get_cached_meta", "load_from_dir"};
  for (const bool other_program : {false, true}) {
    SCOPED_TRACE(other_program ? "held by another program" : "held by this program");
    std::optional<LockHolder> other;
    std::optional<common::Result<common::CacheLock>> own;
    if (other_program) {
      other.emplace(lock_file(), LOCK_EX);
      ASSERT_TRUE(other->held());
    } else {
      own.emplace(common::CacheLock::take(cache_dir(), common::CacheLock::Mode::alone,
                                          common::CacheLock::call_deadline()));
      ASSERT_TRUE(*own);
    }
    hullscope::testing_support::start_log_capture();
    std::vector<PendingCall> calls;
    for (size_t i = 0; i < 5 * common::kTaskThreads; ++i) {
      const std::string& name = waiting[i % std::size(waiting)];
      calls.push_back(start(name, name == "load_from_dir" ? folder_args(game_) : "{}"));
    }
    // Once every task thread cache calls may take waits, their number is sampled while the
    // other calls queue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (hullscope::testing_support::task_thread_ids().size() < common::kCacheTaskThreads &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(hullscope::testing_support::task_thread_ids().size(), common::kCacheTaskThreads);
    size_t most = 0;
    for (int sample = 0; sample < 200; ++sample) {
      most = std::max(most, hullscope::testing_support::task_thread_ids().size());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(most, common::kTaskThreads);
    size_t early = 0;
    for (const auto& c : calls) early += answered(c);
    EXPECT_EQ(early, 0u) << "calls answered while the lock was held";

    other.reset();
    own.reset();
    for (auto& c : calls) {
      auto f = hullscope::testing_support::finish(std::move(c));
      EXPECT_EQ(f.answers, 1u);
      EXPECT_TRUE(f.reply.ok || f.reply.body == kBusy || f.reply.body == common::kCacheBusyHereText)
          << f.reply.body;
    }
    hullscope::testing_support::end_log_capture();
  }
}

// Makes something other than a plain lock file at `path`.
struct Shape {
  std::string name;
  std::function<void(const fs::path& path, const fs::path& scratch)> make;
};

void make_socket(const fs::path& path) {
  // A socket's path must be short: bound from inside its folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(path.parent_path());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.filename().c_str(), sizeof(addr.sun_path) - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0)
      << std::strerror(errno);
  ::close(fd);
  fs::current_path(cwd);
}

const Shape kOddLockFiles[] = {
    {"an empty folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
    {"a folder with files",
     [](const fs::path& p, const fs::path&) {
       fs::create_directories(p / "inside");
       std::ofstream(p / "inside" / "f") << "x";
     }},
    {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"a link to a file",
     [](const fs::path& p, const fs::path& scratch) {
       std::ofstream(scratch / "elsewhere") << "keep";
       fs::create_symlink(scratch / "elsewhere", p);
     }},
    {"a dangling link",
     [](const fs::path& p, const fs::path& scratch) {
       fs::create_symlink(scratch / "nowhere", p);
     }},
    {"a socket", [](const fs::path& p, const fs::path&) { make_socket(p); }},
    {"a file that may not be opened",
     [](const fs::path& p, const fs::path&) {
       std::ofstream(p) << "";
       ::chmod(p.c_str(), 0);
     }},
};

TEST_F(CacheLockCalls, AnythingButAPlainLockFileIsReplacedByOne) {
  for (const auto& shape : kOddLockFiles)
    for (std::string op : {"load_data", "load_ships_from_dir"}) {
      SCOPED_TRACE(shape.name + ", then " + op);
      fs::create_directories(data());
      fs::remove_all(lock_file());
      shape.make(lock_file(), root_);
      auto f = quiet(op, op == "load_data" ? "{}" : folder_args(game_));
      EXPECT_THAT(f.reply.body, Not(HasSubstr(kBusy)));
      EXPECT_TRUE(op == "load_data" || f.reply.ok) << f.reply.body;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock_file())));
      // It is the file other programs lock: one that holds it keeps this one's writes out.
      LockHolder other(lock_file(), LOCK_EX);
      ASSERT_TRUE(other.held());
      EXPECT_EQ(quiet("load_ships_from_dir", folder_args(game_)).reply.body, kBusy);
    }
  EXPECT_EQ(common::read_file_bytes(root_ / "elsewhere").value_or("<absent>"), "keep");
}

// In a child process that may not change the data folder (an unprivileged user when the
// tests run as root): what the cache store's calls answer, one line each, "ok" or the error.
std::string store_calls_without_rights(const common::AppPaths& paths) {
  return hullscope::testing_support::run_without_rights([&] {
    auto said = [](const auto& r) { return r ? std::string("ok") : r.error().message; };
    std::string text =
        "write: " + said(common::write_list_cache(paths, "names", kMeta, NamesList{{"new"}}));
    text += "\nclear: " + said(common::clear_cache_dir(paths));
    text += "\nmeta: " + said(common::read_cached_meta(paths));
    auto names = common::check_list_cache<NamesList>(
        paths, "names", common::folder_cache_check(kMeta.game_dir, kMeta.env_hash));
    return text + "\nnames: " + (names && !*names ? "no usable cache" : said(names)) + "\n";
  });
}

TEST_F(CacheLockCalls, ALockFileThatCannotBeReplacedFailsWritesNotReads) {
  const fs::path cache = cache_dir();
  hullscope::testing_support::start_log_capture();
  ASSERT_TRUE(common::write_list_cache(ctx_.paths, "names", kMeta, NamesList{{"old"}}));
  hullscope::testing_support::end_log_capture();
  const Shape shapes[] = {kOddLockFiles[1], kOddLockFiles[2], kOddLockFiles[6]};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    fs::remove_all(lock_file());
    shape.make(lock_file(), root_);
    // The cache folder stays the child's to write; the data folder is not.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(data().c_str(), 0555), 0);
    const std::string lines = store_calls_without_rights(ctx_.paths);
    ::chmod(data().c_str(), 0755);
    const std::string refused =
        "无法使用缓存锁文件 " + lock_file().string() + ": Permission denied\n";
    EXPECT_EQ(lines, "write: " + refused + "clear: " + refused + "meta: ok\nnames: ok\n");
    EXPECT_EQ(common::read_file_bytes(cache / "names.json").value_or("<absent>"),
              common::ListCodec<NamesList>::pretty_json({{"old"}}));
  }
}

}  // namespace
