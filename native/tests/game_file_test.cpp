// Game files that are not plain files of a sane size: nothing blocks, nothing runs away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "common/files/fs.hpp"
#include "common/installation.hpp"
#include "common/tables/csv.hpp"
#include "fighter/variants.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"
#include "ship/hull_resolution.hpp"
#include "weapon/scan.hpp"

using namespace hullscope;
namespace fs = std::filesystem;
using testing_support::ScratchDir;

namespace {

// Should a read block on a FIFO after all, this opens and closes the writing end once a
// watched call has been under way for a minute, so the reader sees the end of the file and the
// test fails instead of hanging. Opening the writing end succeeds only while a reader holds the
// FIFO open, as a reader that checks the file's kind does for a moment; the minute counts from
// the call, not from the test's start, so only a blocked reader is still there when it ends,
// however slow the machine and however long the test's other work takes.
class FifoUnblocker {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FifoUnblocker(std::vector<fs::path> fifos)
      : thread_([this, fifos = std::move(fifos)] {
          while (!stop_) {
            // Once a read was found blocked the test fails anyway: the others go on at once.
            if (unblocked_ || watched_for_a_minute())
              for (const auto& f : fifos) {
                int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                  unblocked_ = true;
                  ::close(fd);
                }
              }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  bool unblocked() const { return unblocked_; }
  ~FifoUnblocker() {
    stop_ = true;
    thread_.join();
  }

  // The answer of `call`, a call that may meet the FIFOs.
  template <class F>
  auto watch(F&& call) {
    watched_since_ = Clock::now().time_since_epoch().count();
    struct Ended {
      std::atomic<Clock::rep>& since;
      ~Ended() { since = kUnwatched; }
    } ended{watched_since_};
    return call();
  }

 private:
  static constexpr Clock::rep kUnwatched = std::numeric_limits<Clock::rep>::min();
  bool watched_for_a_minute() const {
    const auto since = watched_since_.load();
    return since != kUnwatched &&
           Clock::now() - Clock::time_point(Clock::duration(since)) > std::chrono::minutes(1);
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> unblocked_{false};
  std::atomic<Clock::rep> watched_since_{kUnwatched};
  std::thread thread_;
};

fs::path make_fifo(const fs::path& p) {
  fs::create_directories(p.parent_path());
  EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
  return p;
}

fs::path make_sparse(const fs::path& p, std::uintmax_t size) {
  fs::create_directories(p.parent_path());
  { std::ofstream(p, std::ios::binary); }
  fs::resize_file(p, size);
  return p;
}

}  // namespace

TEST(GameFile, ReadsOnlyRegularFilesWithinTheCap) {
  ScratchDir dir;
  const fs::path plain = dir.write("plain.wpn", "{\"type\": \"BALLISTIC\"}");
  fs::create_symlink(plain, dir.path() / "link.wpn");
  fs::create_symlink("/dev/zero", dir.path() / "zero.wpn");
  fs::create_symlink("/dev/null", dir.path() / "null.wpn");
  const fs::path fifo = make_fifo(dir.path() / "fifo.wpn");
  dir.mkdir("folder.wpn");
  make_sparse(dir.path() / "at_cap.csv", common::kGameTableCap);
  make_sparse(dir.path() / "over_cap.csv", common::kGameTableCap + 1);
  make_sparse(dir.path() / "over_cap.wpn", common::kGameFileCap + 1);
  FifoUnblocker unblocker({fifo});

  struct Case {
    const char* name;
    std::uint64_t cap;
    const char* error;  // nullptr: read whole
  } cases[] = {
      {"plain.wpn", common::kGameFileCap, nullptr},
      {"link.wpn", common::kGameFileCap, nullptr},
      {"zero.wpn", common::kGameFileCap, "不是普通文件"},
      {"null.wpn", common::kGameFileCap, "不是普通文件"},
      {"fifo.wpn", common::kGameFileCap, "不是普通文件"},
      {"folder.wpn", common::kGameFileCap, "Is a directory"},
      {"missing.wpn", common::kGameFileCap, "No such file or directory"},
      {"over_cap.wpn", common::kGameFileCap, "文件大小超过 16 MiB 上限"},
      {"at_cap.csv", common::kGameTableCap, nullptr},
      {"over_cap.csv", common::kGameTableCap, "文件大小超过 64 MiB 上限"},
  };
  for (const auto& c : cases) {
    auto bytes =
        unblocker.watch([&] { return common::read_file_bytes(dir.path() / c.name, c.cap); });
    auto text = unblocker.watch([&] { return common::read_text_file(dir.path() / c.name, c.cap); });
    if (c.error == nullptr) {
      ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message;
      EXPECT_TRUE(text) << c.name;
      continue;
    }
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error().message, c.error) << c.name;
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().message, c.error) << c.name;
  }
  EXPECT_EQ(*common::read_file_bytes(dir.path() / "link.wpn", common::kGameFileCap),
            "{\"type\": \"BALLISTIC\"}");

  // The table reader opens through the same gate, with the table cap.
  for (const char* name : {"fifo.wpn", "zero.wpn", "over_cap.csv"})
    EXPECT_FALSE(unblocker.watch([&] {
      return common::CsvReader::open(dir.path() / name, common::CsvMode::Strict);
    })) << name;
  EXPECT_TRUE(common::CsvReader::open(dir.path() / "at_cap.csv", common::CsvMode::Strict));
  EXPECT_FALSE(unblocker.unblocked()) << "a read blocked on the FIFO";
}

// Each reader of game files meets a FIFO or an oversized file where a plain file belongs
// and treats it as a file that cannot be read (hull and skin files go through
// read_json_lenient like mod_info.json).
TEST(GameFile, ReadersTreatSpecialFilesAsUnreadable) {
  ScratchDir dir;
  const fs::path weapons = dir.mkdir("weapons");
  dir.write("weapons/weapon_data.csv",
            "name,id,type\nGun,gun,KINETIC\nPipe,pipe,KINETIC\nHuge,huge,KINETIC\n");
  dir.write("weapons/gun.wpn", "{\"type\": \"BALLISTIC\", \"size\": \"SMALL\"}");
  std::vector<fs::path> fifos{make_fifo(weapons / "pipe.wpn")};
  make_sparse(weapons / "huge.wpn", common::kGameFileCap + 1);

  const fs::path fifo_table = dir.mkdir("fifo_table");
  fifos.push_back(make_fifo(fifo_table / "weapon_data.csv"));
  const fs::path fifo_types = dir.mkdir("fifo_types");
  dir.write("fifo_types/weapon_data.csv", "name,id,type\nGun,gun,KINETIC\n");
  fifos.push_back(make_fifo(fifo_types / "weapons.csv"));

  dir.mkdir("game/mods/piped");
  fifos.push_back(make_fifo(dir.path() / "game/mods/piped/mod_info.json"));
  dir.mkdir("game/mods/huge");
  make_sparse(dir.path() / "game/mods/huge/mod_info.json", common::kGameFileCap + 1);
  FifoUnblocker unblocker(fifos);

  hullscope::testing_support::start_log_capture();
  auto scanned = unblocker.watch([&] { return weapon::scan_weapon_dir(weapons, "m", "M"); });
  auto table = unblocker.watch([&] { return weapon::scan_weapon_dir(fifo_table, "m", "M"); });
  auto types = unblocker.watch([&] { return weapon::scan_weapon_dir(fifo_types, "m", "M"); });
  const std::string out = hullscope::testing_support::end_log_capture();

  ASSERT_TRUE(scanned) << scanned.error().message;
  ASSERT_EQ(scanned->size(), 1u);
  EXPECT_EQ((*scanned)[0].id, "gun");
  EXPECT_NE(out.find("[scan][skip] 本目录 2 条缺少 .wpn 或缺字段"), std::string::npos) << out;
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message, "不是普通文件");
  ASSERT_FALSE(types);
  EXPECT_EQ(types.error().message, "不是普通文件");

  auto mods =
      unblocker.watch([&] { return common::scan_mod_names((dir.path() / "game").string()); });
  ASSERT_TRUE(mods) << mods.error().message;
  EXPECT_EQ(*mods, (common::ModNameMap{{"piped", "piped"}, {"huge", "huge"}}));
  EXPECT_FALSE(unblocker.unblocked()) << "a reader blocked on a FIFO";
}

// Hull, skin and variant files have a cap of their own, far below other game files': one byte
// past it, the file is passed over like one that cannot be read.
TEST(GameFile, ItemFilesHaveACapOfTheirOwn) {
  ScratchDir dir;
  const fs::path game = dir.path() / "game";
  const fs::path hulls = dir.mkdir("game/voidfarer-core/data/hulls");
  const fs::path variants = dir.mkdir("game/voidfarer-core/data/variants/fighters");
  dir.write("game/voidfarer-core/data/hulls/base.ship", R"({"hullSize": "FIGHTER"})");
  // Valid files of exactly `size` bytes: JSON white space after the value.
  auto padded = [](std::string text, std::uint64_t size) {
    text.resize(size, ' ');
    return text;
  };
  const struct {
    const char* suffix;
    std::uint64_t size;
    bool read;
  } sizes[] = {{"at", common::kItemFileCap, true}, {"over", common::kItemFileCap + 1, false}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.suffix);
    const std::string ship = std::string("ship_") + s.suffix,
                      skin = std::string("skin_") + s.suffix;
    std::ofstream(hulls / (ship + ".ship"))
        << padded(R"({"hullSize": "FRIGATE", "big": [1, 2, 3]})", s.size);
    std::ofstream(hulls / (skin + ".skin"))
        << padded(R"({"baseHullId": "base", "hullSize": "CRUISER"})", s.size);
    const std::string variant = std::string("variant_") + s.suffix;
    std::ofstream(variants / (variant + ".variant")) << padded(R"({"hullId": "base"})", s.size);

    common::FolderIndex folders;
    auto found_ship = ship::find_hull(folders, hulls, game, ship, "hullSize");
    ASSERT_EQ(found_ship.has_value(), s.read);
    if (s.read) {
      EXPECT_EQ(found_ship->data.raw.at("big[2]"), "3");
    }
    auto found_skin = ship::find_hull(folders, hulls, game, skin, "hullSize");
    ASSERT_EQ(found_skin.has_value(), s.read);
    if (s.read) {
      EXPECT_EQ(found_skin->data.name_value, "CRUISER");
    }
    fighter::VariantFiles files;
    auto found_variant = fighter::find_variant_hull_id(folders, files, variants, hulls, variant);
    EXPECT_EQ(found_variant.hull_id, s.read ? "base" : "");

    auto gate = common::read_text_file(hulls / (ship + ".ship"), common::kItemFileCap);
    EXPECT_EQ(gate ? "" : gate.error().message, s.read ? "" : "文件大小超过 2 MiB 上限");
  }
}
