// The meta file and a list file always describe the same load: after a failed write, beside
// concurrent loads and clearing, and after a run killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/synthetic_install.hpp"
#include "common/cache_store.hpp"
#include "common/file_set.hpp"
#include "common/fs.hpp"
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

  common::Result<weapon::WeaponsPayload> quiet_load(const std::optional<std::string>& dir) {
    ::testing::internal::CaptureStdout();
    auto r = weapon::load_weapon_list(paths, dir);
    ::testing::internal::GetCapturedStdout();
    return r;
  }

  // The folder every weapon of the list was read from; "" when they disagree or none.
  static std::string folder_of(const weapon::WeaponsPayload& list,
                               const std::vector<fs::path>& dirs) {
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
  EXPECT_EQ(second.error().message, "No space left on device");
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
  constexpr int kThreads = 8, kLoads = 12;
  std::atomic<int> wrong{0}, failed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  ::testing::internal::CaptureStdout();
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
  ::testing::internal::GetCapturedStdout();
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
  constexpr int kKills = 12;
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
    // loads and not only inside the first one.
    if (k % 2) {
      char c;
      (void)!::read(done[0], &c, 1);
    }
    // Anywhere in the load under way, its write included.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (load_us + load_us / 4)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(done[0]);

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
