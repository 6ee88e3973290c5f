// The meta file and a list file always describe the same load: after a failed write, beside
// concurrent loads and clearing, after a run killed at any moment, after loads of other
// folders, and beside a second program on the same data folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/synthetic_install.hpp"
#include "command_call.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/file_set.hpp"
#include "common/files/fs.hpp"
#include "kill_child.hpp"
#include "log_capture.hpp"
#include "own_test_program.hpp"
#include "sanitized.hpp"
#include "scratch_dir.hpp"
#include "weapon/list_load.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;
using hullscope::testing_support::ScratchDir;

namespace {

class CachePair : public ::testing::Test {
 protected:
  void TearDown() override { common::set_write_fault_for_testing({}); }

  // Two copies of the sample game: the same weapons under two folders.
  void copy_sample_games() {
    fs::copy(HULLSCOPE_SAMPLE_GAME, a, fs::copy_options::recursive);
    fs::copy(HULLSCOPE_SAMPLE_GAME, b, fs::copy_options::recursive);
  }

  common::Result<weapon::WeaponList> quiet_load(const std::optional<std::string>& dir) {
    hullscope::testing_support::start_log_capture();
    auto r = weapon::load_weapon_list(paths, dir);
    hullscope::testing_support::end_log_capture();
    return r;
  }

  // The folder every weapon of the list was read from; "" when they disagree or none.
  static std::string folder_of(const weapon::WeaponList& list, const std::vector<fs::path>& dirs) {
    std::string found;
    for (const auto& w : list.weapons)
      for (const auto& d : dirs) {
        if (!w.weapon.file_path.starts_with(d.string() + "/")) continue;
        if (!found.empty() && found != d.string()) return "";
        found = d.string();
      }
    return found;
  }

  ScratchDir scratch;
  fs::path a = scratch.path() / "a";
  fs::path b = scratch.path() / "b";
  fs::path cache = scratch.path() / "data" / "cache";
  common::AppPaths paths{scratch.path() / "data", scratch.path() / "configs"};
};

TEST_F(CachePair, AFailedListWriteLeavesTheOldPairAndTheOldAnswer) {
  copy_sample_games();
  auto first = quiet_load(a.string());
  ASSERT_TRUE(first) << first.error().message;
  const std::string meta_before = *common::read_file_bytes(cache / "meta.json");
  const std::string list_before = *common::read_file_bytes(cache / "weapons.json");

  // The disk fills up between the meta file and the list file.
  common::set_write_fault_for_testing(
      [](const fs::path& p) { return p.filename() == "weapons.json" ? ENOSPC : 0; });
  auto second = quiet_load(b.string());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message,
            "无法写入缓存：" + (cache / "weapons.json").string() + "：No space left on device");
  common::set_write_fault_for_testing({});

  EXPECT_EQ(*common::read_file_bytes(cache / "meta.json"), meta_before);
  EXPECT_EQ(*common::read_file_bytes(cache / "weapons.json"), list_before);
  for (const auto& e : fs::directory_iterator(cache))
    EXPECT_FALSE(common::temporary_owner(e.path().filename().string())) << e.path();
  auto boot = quiet_load(std::nullopt);
  ASSERT_TRUE(boot) << boot.error().message;
  EXPECT_EQ(folder_of(*boot, {a, b}), a.string());
}

TEST_F(CachePair, ConcurrentLoadsOfTwoFoldersAnswerTheirOwnList) {
  copy_sample_games();
  const hullscope::testing_support::CacheLockWaitsLong waits_long;
  constexpr int kThreads = 8, kLoads = 12;
  std::atomic<int> wrong{0}, failed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  hullscope::testing_support::start_log_capture();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLoads; ++i) {
        const fs::path& dir = (t + i) % 2 ? a : b;
        auto r = weapon::load_weapon_list(paths, dir.string());
        if (!r)
          ++failed;
        else if (folder_of(*r, {a, b}) != dir.string())
          ++wrong;
      }
    });
  std::thread clearer([&] {
    while (!stop) {
      (void)common::clear_cache_dir(paths);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (auto& th : threads) th.join();
  stop = true;
  clearer.join();
  hullscope::testing_support::end_log_capture();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failed, 0);
}

// A child loads the two folders in turn until it is killed at a random moment; what it
// leaves must be a pair of one folder, whatever the moment.
TEST_F(CachePair, AKilledLoadNeverLeavesAListBesideAnotherFoldersMeta) {
  hullscope::bench::SyntheticShape shape{.base_weapons = 120, .mods = 2, .weapons_per_mod = 30};
  hullscope::bench::write_synthetic_install(a, shape);
  hullscope::bench::write_synthetic_install(b, shape);
  // A first pair, and how long one load with its write takes here (sanitizers slow it).
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(quiet_load(a.string()));
  const auto load_us = std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
  std::mt19937 rng(20261216);
  // An even count: as many kills inside the first load as inside later ones.
  const int kKills = hullscope::testing_support::rounds_for_build(12, 6);
  int hits = 0;
  for (int k = 0; k < kKills; ++k) {
    std::fflush(stdout);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      ::close(done[0]);
      for (int i = 1;; ++i) {
        (void)weapon::load_weapon_list(paths, (i % 2 ? b : a).string());
        (void)!::write(done[1], "x", 1);
      }
    }
    ::close(done[1]);
    // Half the kills wait for one finished load first, so that they fall inside later
    // loads and not only inside the first one; each falls anywhere in the load under way,
    // its write included.
    hullscope::testing_support::kill_at_random(child, done[0], k % 2 != 0, rng,
                                               load_us + load_us / 4);

    auto boot = quiet_load(std::nullopt);
    if (!boot) {
      EXPECT_EQ(boot.error().message, "NEED_GAME_DIR");
      continue;
    }
    ++hits;
    auto meta = common::parse_cache_meta(*common::read_file_bytes(cache / "meta.json"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(folder_of(*boot, {a, b}), meta->game_dir) << "kill " << k;
    EXPECT_FALSE(common::replace_interrupted(cache));
  }
  EXPECT_EQ(hits, kKills);  // a pair is always there: the old one or the new one
  // A later write removes what the killed runs left behind (one of the two loads writes).
  ASSERT_TRUE(quiet_load(a.string()));
  ASSERT_TRUE(quiet_load(b.string()));
  for (const auto& e : fs::directory_iterator(cache))
    EXPECT_FALSE(common::temporary_owner(e.path().filename().string())) << e.path();
}

}  // namespace

namespace {

namespace commands = hullscope::commands;
using hullscope::testing_support::call_command;
using hullscope::testing_support::Finished;
using hullscope::testing_support::PendingCall;
using hullscope::testing_support::start_command;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct KindCommands {
  std::string kind;      // the list file is <kind>.json
  std::string from_dir;  // the folder road
  std::string boot;      // the start-up road
};
const KindCommands kKinds[] = {
    {"weapons", "load_from_dir", "load_data"},
    {"ships", "load_ships_from_dir", "load_ships"},
    {"fighters", "load_fighters_from_dir", "load_fighters"},
};

std::string dir_args(const std::string& dir) {
  return nlohmann::json{{"args", {{"game_dir", dir}}}}.dump();
}

void collect_folders(const nlohmann::json& v, const std::vector<std::string>& dirs,
                     std::set<std::string>& out) {
  if (v.is_string()) {
    for (const auto& d : dirs)
      if (v.get_ref<const std::string&>().starts_with(d + "/")) out.insert(d);
  } else if (v.is_structured()) {
    for (const auto& e : v) collect_folders(e, dirs, out);
  }
}

// The folders among `dirs` a list's items were read from: every text in it that starts with
// one of them.
std::set<std::string> folders_in(std::string_view list_text, const std::vector<std::string>& dirs) {
  auto doc = nlohmann::json::parse(list_text, nullptr, false);
  if (doc.is_discarded()) return {"<not JSON>"};
  std::set<std::string> out;
  collect_folders(doc, dirs, out);
  return out;
}

// An error's text, or for a list the folders it came from (a list's text is long).
std::string answer_text(const hullscope::commands::Reply& r, const std::vector<std::string>& dirs) {
  if (!r.ok) return r.body;
  std::string out = "a list from";
  for (const auto& f : folders_in(r.body, dirs)) out += " " + f;
  return out;
}

// Each list file of the cache folder whose items are not those of the folder the meta file
// names.
std::vector<std::string> foreign_lists(const fs::path& cache,
                                       const std::vector<std::string>& dirs) {
  std::string meta_dir = "<no meta>";
  if (auto text = common::read_file_bytes(cache / "meta.json"))
    if (auto meta = common::parse_cache_meta(*text)) meta_dir = meta->game_dir;
  std::vector<std::string> out;
  for (const auto& k : kKinds) {
    auto list = common::read_file_bytes(cache / (k.kind + ".json"));
    if (!list) continue;
    auto folders = folders_in(*list, dirs);
    if (folders == std::set<std::string>{meta_dir}) continue;
    std::string held;
    for (const auto& f : folders) held += " " + f;
    out.push_back(k.kind + ".json holds" + held + " beside the meta of " + meta_dir);
  }
  return out;
}

// One call's answer; what it printed goes to `out` when given.
commands::Reply run_command(const commands::CommandContext& ctx, std::string_view name,
                            std::string args, std::string* out) {
  hullscope::testing_support::start_log_capture();
  Finished f = call_command(name, std::move(args), ctx);
  std::string printed = hullscope::testing_support::end_log_capture();
  if (out) *out = std::move(printed);
  EXPECT_EQ(f.answers, 1u) << name;
  return f.reply;
}

class CachePairCommands : public CachePair {
 protected:
  void SetUp() override { copy_sample_games(); }

  commands::Reply run(std::string_view name, std::string args = "{}", std::string* out = nullptr) {
    return run_command(ctx, name, std::move(args), out);
  }

  std::vector<std::string> dirs() const { return {a.string(), b.string()}; }

  commands::CommandContext ctx{paths, {}};
};

TEST_F(CachePairCommands, AWriteForAnotherFolderTakesTheOtherKindsListsAlong) {
  for (const auto& first : kKinds)
    for (const auto& second : kKinds) {
      if (&first == &second) continue;
      SCOPED_TRACE(first.kind + " from a, then " + second.kind + " from b");
      ASSERT_EQ(run("clear_cache").body, "null");
      ASSERT_TRUE(run(first.from_dir, dir_args(a.string())).ok);
      std::string written;
      ASSERT_TRUE(run(second.from_dir, dir_args(b.string()), &written).ok);
      if (first.kind == "weapons") {
        // Weapons from a are the choice of a: another folder's lists give way to it.
        EXPECT_THAT(written, ::testing::HasSubstr("[cache] 跳过写入：已选择另一游戏目录"));
        EXPECT_TRUE(fs::exists(cache / "weapons.json"));
        EXPECT_FALSE(fs::exists(cache / (second.kind + ".json")));
        continue;
      }
      EXPECT_FALSE(fs::exists(cache / (first.kind + ".json")));

      std::string out;
      auto boot = run(first.boot, "{}", &out);
      EXPECT_EQ(answer_text(boot, dirs()), "NEED_GAME_DIR");
      EXPECT_THAT(out, StartsWith("[cache] 启动校验：缓存文件不存在 meta:"));
      auto kept = run(second.boot);
      ASSERT_TRUE(kept.ok) << kept.body;
      EXPECT_EQ(folders_in(kept.body, dirs()), std::set{b.string()});
      // The folder road for b scans b instead of answering a's list.
      auto again = run(first.from_dir, dir_args(b.string()));
      ASSERT_TRUE(again.ok) << again.body;
      EXPECT_EQ(folders_in(again.body, dirs()), std::set{b.string()});
    }
}

TEST_F(CachePairCommands, TheSameInstallationKeepsTheOtherListsAChangedModSetDoesNot) {
  ASSERT_TRUE(run("load_from_dir", dir_args(a.string())).ok);
  ASSERT_TRUE(run("load_ships_from_dir", dir_args(a.string())).ok);
  auto weapons = run("load_data");
  ASSERT_TRUE(weapons.ok) << weapons.body;
  EXPECT_EQ(folders_in(weapons.body, dirs()), std::set{a.string()});

  // The same folder with another set of mods: the lists of the old set are not answered as
  // lists of the new one.
  fs::create_directories(a / "mods" / "added");
  ASSERT_TRUE(run("load_fighters_from_dir", dir_args(a.string())).ok);
  EXPECT_EQ(answer_text(run("load_data"), dirs()), "NEED_GAME_DIR");
  EXPECT_EQ(answer_text(run("load_ships"), dirs()), "NEED_GAME_DIR");
  EXPECT_TRUE(run("load_fighters").ok);
}

TEST_F(CachePairCommands, ConcurrentLoadsOfThreeKindsLeaveOnlyPairsOfOneFolder) {
  struct Op {
    std::string name, args;
    std::string folder;  // the folder road's folder; "" for the others
  };
  // Each kind from each folder, start-up loads of each kind, and now and then a clearing.
  std::vector<Op> ops;
  for (int i = 0; i < 54; ++i) {
    const auto& k = kKinds[i % 3];
    const std::string dir = ((i / 3) % 2 ? b : a).string();
    if (i % 18 == 17)
      ops.push_back({"clear_cache", "{}", ""});
    else if (i % 9 >= 6)
      ops.push_back({k.boot, "{}", ""});
    else
      ops.push_back({k.from_dir, dir_args(dir), dir});
  }
  const int rounds = hullscope::testing_support::rounds_for_build(4, 2);
  const hullscope::testing_support::CacheLockWaitsLong waits_long;
  for (int round = 0; round < rounds; ++round) {
    hullscope::testing_support::start_log_capture();
    std::vector<PendingCall> calls;
    for (const auto& op : ops) calls.push_back(start_command(op.name, op.args, ctx));
    std::vector<Finished> done;
    for (auto& c : calls) done.push_back(hullscope::testing_support::finish(std::move(c)));
    hullscope::testing_support::end_log_capture();
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      const auto& r = done[i].reply;
      ASSERT_EQ(done[i].answers, 1u) << op.name;
      if (op.name == "clear_cache") {
        EXPECT_EQ(r.body, "null");
      } else if (op.folder.empty()) {
        if (!r.ok) {
          EXPECT_EQ(r.body, "NEED_GAME_DIR") << op.name;
        }
      } else {
        ASSERT_TRUE(r.ok) << op.name << ": " << r.body;
        EXPECT_EQ(folders_in(r.body, dirs()), std::set{op.folder}) << op.name << " " << op.folder;
      }
    }
    EXPECT_THAT(foreign_lists(cache, dirs()), IsEmpty()) << "round " << round;
  }
}

// How the two programs of TwoProgramsOnOneDataFolderNeverMixTheirPairs meet, through a FIFO
// they share: the waiting one says so at each look that finds the cache's lock held, and the
// holding one keeps each of its pair writes, lock held, until the other has said so since the
// write began, or has ended. So every such write is met by a wait of the other program.
class Meeting {
 public:
  Meeting(const std::string& fifo, bool holds)
      : done_(fifo + ".done"),
        holds_(holds),
        fd_(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~Meeting() {
    if (holds_) return;
    std::ofstream(done_).flush();
    say('d');  // wakes a hold that began before the end
  }
  Meeting(const Meeting&) = delete;
  Meeting& operator=(const Meeting&) = delete;

  void waits() const { say('w'); }
  void hold_until_met() const {
    char byte = 0;
    // What was said before this write took the lock tells nothing of this write.
    while (::read(fd_.get(), &byte, 1) == 1) continue;
    while (!fs::exists(done_)) {
      pollfd ready{fd_.get(), POLLIN, 0};
      if (::poll(&ready, 1, kGuardMs) <= 0) return;  // a guard against a hang only
      if (::read(fd_.get(), &byte, 1) == 1 && byte == 'w') return;
    }
  }

 private:
  static constexpr int kGuardMs = 120'000;
  void say(char what) const { (void)!::write(fd_.get(), &what, 1); }

  fs::path done_;
  bool holds_;
  common::FileDescriptor fd_;
};

// One of the two programs of TwoProgramsOnOneDataFolderNeverMixTheirPairs: loads the three
// kinds from its two folders in turn. A list from a folder must be that folder's, and one from
// the cache that of the folder the check's line names; no call may fail for the other program.
TEST(CachePairProgram, DISABLED_LoadsInTurn) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  if (env("HULLSCOPE_PAIR_DATA").empty()) GTEST_SKIP() << "started by another test";
  commands::CommandContext ctx{
      common::AppPaths{env("HULLSCOPE_PAIR_DATA"), env("HULLSCOPE_PAIR_CONFIGS")}, {}};
  const std::vector<std::string> dirs{env("HULLSCOPE_PAIR_OWN"), env("HULLSCOPE_PAIR_OTHER")};
  const int rounds = std::atoi(env("HULLSCOPE_PAIR_ROUNDS").c_str());
  // A wait far longer than any hold of the other program: a call that waits gets through.
  common::set_cache_lock_wait_for_testing(std::chrono::minutes(2));
  // One program holds the lock over each of its pair writes until the other waits for it.
  const Meeting meeting(env("HULLSCOPE_PAIR_MEETING"), env("HULLSCOPE_PAIR_HOLDS") == "1");
  if (env("HULLSCOPE_PAIR_HOLDS") == "1")
    common::set_write_fault_for_testing([&](const fs::path& file) {
      if (file.filename() == "meta.json") meeting.hold_until_met();
      return 0;
    });
  else
    common::set_cache_lock_busy_hook_for_testing([&] { meeting.waits(); });
  auto run = [&](std::string_view name, std::string args, std::string* out = nullptr) {
    return run_command(ctx, name, std::move(args), out);
  };
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      const auto& k = kKinds[i];
      const std::string& dir = dirs[(r + i) % 2];
      auto loaded = run(k.from_dir, dir_args(dir));
      ASSERT_TRUE(loaded.ok) << k.from_dir << " " << dir << ": " << loaded.body;
      EXPECT_EQ(folders_in(loaded.body, dirs), std::set{dir}) << k.from_dir << " round " << r;
    }
    for (const auto& k : kKinds) {
      std::string out;
      auto cached = run(k.boot, "{}", &out);
      if (!cached.ok) {
        EXPECT_EQ(cached.body, "NEED_GAME_DIR") << k.boot;
        continue;
      }
      const std::string mark = "[cache][boot] 直接使用有效缓存（" + k.kind + "，目录：";
      const size_t at = out.find(mark);
      ASSERT_NE(at, std::string::npos) << out;
      const size_t from = at + mark.size();
      const std::string meta_dir = out.substr(from, out.find("）\n", from) - from);
      EXPECT_EQ(folders_in(cached.body, dirs), std::set{meta_dir}) << k.boot << " round " << r;
    }
    auto meta = run("get_cached_meta", "{}");
    EXPECT_TRUE(meta.ok) << meta.body;
    if (r % 8 == 7) {
      EXPECT_EQ(run("clear_cache", "{}").body, "null");
    }
  }
  common::set_write_fault_for_testing({});
  common::set_cache_lock_busy_hook_for_testing({});
}

TEST_F(CachePairCommands, TwoProgramsOnOneDataFolderNeverMixTheirPairs) {
  const fs::path meeting = scratch.path() / "meeting";
  ASSERT_EQ(::mkfifo(meeting.c_str(), 0600), 0) << common::errno_text(errno);
  std::vector<std::pair<pid_t, fs::path>> programs;
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::string> env{
        "HULLSCOPE_PAIR_DATA=" + paths.data_dir->string(),
        "HULLSCOPE_PAIR_CONFIGS=" + paths.configs_dir.string(),
        "HULLSCOPE_PAIR_OWN=" + (i ? b : a).string(),
        "HULLSCOPE_PAIR_OTHER=" + (i ? a : b).string(),
        // At least eight: every eighth round clears the cache.
        "HULLSCOPE_PAIR_ROUNDS=" +
            std::to_string(hullscope::testing_support::rounds_for_build(16, 8)),
        "HULLSCOPE_PAIR_MEETING=" + meeting.string(),
        std::string("HULLSCOPE_PAIR_HOLDS=") + (i ? "1" : "0"),
    };
    const fs::path log = scratch.path() / ("program" + std::to_string(i) + ".log");
    pid_t pid = 0;
    const int rc = hullscope::testing_support::start_own_test(
        "CachePairProgram.DISABLED_LoadsInTurn", env, log, pid);
    ASSERT_EQ(rc, 0) << common::errno_text(rc);
    programs.emplace_back(pid, log);
  }
  for (const auto& [pid, log] : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_THAT(text.str(), ::testing::HasSubstr("[  PASSED  ] 1 test")) << text.str();
  }
  EXPECT_THAT(foreign_lists(cache, dirs()), IsEmpty());
}

}  // namespace
