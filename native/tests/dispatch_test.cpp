/*
 * Sends commands by name through dispatch_command() and pins the exact replies: which names are
 * known, how arguments are refused, what an export leaves on disk and when a file is revealed.
 * CommandEnv gives each test its own work and data folder, so a test can list a folder and demand
 * that nothing else is there. The export tests steer the file writer through a write fault hook
 * and a switch between unnamed and named temporaries; both must be set back, or they would act on
 * later exports. The kill test calls export_csv() directly, in a forked child and then in the
 * parent.
 */
#include "commands/dispatch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "commands/weapon.hpp"
#include "common/files/fs.hpp"
#include "kill_child.hpp"
#include "log_capture.hpp"
#include "platform/host_bridge.hpp"
#include "sanitized.hpp"

using namespace hullscope::commands;
using hullscope::common::FileDescriptor;
using hullscope::common::temporary_owner;
using hullscope::testing_support::call_command;
using hullscope::testing_support::CommandEnv;
namespace fs = std::filesystem;

namespace {

class CommandDispatch : public CommandEnv {};

}  // namespace

TEST_F(CommandDispatch, NamesMatchByExactBytes) {
  // The NUL case gives its length of 10, so the NUL is part of the name; a comparison that stopped
  // at it would wrongly match load_data.
  struct Case {
    std::string name;
    bool known;
  } cases[] = {
      {"load_data", true},
      {"load_from_dir", true},
      {"get_cached_meta", true},
      {"export_csv", true},
      {"clear_cache", true},
      {"tune_weights", true},
      {"read_weapon_sprite", true},
      {"reveal_file", true},
      {"load_ships", true},
      {"load_ships_from_dir", true},
      {"read_ship_sprite", true},
      {"load_fighters", true},
      {"load_fighters_from_dir", true},
      {"read_fighter_sprite", true},
      // No folding, trimming, prefixes or suffixes.
      {"Load_data", false},
      {"load_data ", false},
      {"load-data", false},
      {" load_data", false},
      {"LOAD_DATA", false},
      {"load_dat", false},
      {"load_datax", false},
      {std::string("load_data\0", 10), false},
      {"load_dataload_data", false},
      {"", false},
      // Lengths no command has, and beyond the longest.
      {"load_from_dirs", false},
      {"read_weapon_sprit", false},
      {"read_fighter_sprites", false},
      {"load_fighters_from_di", false},
      {"load_fighters_from_dirs", false},
  };
  for (const auto& c : cases) {
    auto f = call(c.name, "{}");
    // A known command answers once even when it refuses the empty arguments, and an unknown name
    // must leave the responder uncalled. call() waits until the responder is let go, so the count
    // is final.
    EXPECT_EQ(f.dispatched, c.known) << c.name;
    EXPECT_EQ(f.answers, c.known ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(hullscope::platform::command_not_found_text("load-data"),
            "Command load-data not found");
}

TEST_F(CommandDispatch, RefusedArgumentsRunNothing) {
  hullscope::testing_support::start_log_capture();
  // gameDir and game_dir are two spellings of one field, so giving both is a duplicate.
  auto f = call("load_from_dir", R"({"args":{"gameDir":"G","game_dir":"G"}})");
  auto missing = call("load_from_dir", R"({"gameDir":"G"})");
  auto raw = call("read_weapon_sprite", "", /*raw=*/true);
  // An empty log here, and an empty work folder below, are the signs that the command's own work
  // did not begin.
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  EXPECT_FALSE(f.reply.ok);
  EXPECT_EQ(f.reply.body,
            "invalid args `args` for command `load_from_dir`: duplicate field `game_dir`");
  EXPECT_EQ(missing.reply.body,
            "invalid args `args` for command `load_from_dir`: command load_from_dir missing "
            "required key args");
  EXPECT_EQ(raw.reply.body,
            "invalid args `args` for command `read_weapon_sprite`: command read_weapon_sprite "
            "expected a JSON value for key args but the call carried a raw byte payload");
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(CommandDispatch, ExportAcceptsAnyArrayAndWritesNothing) {
  std::string thousand = R"({"rows":[)";
  for (int i = 0; i < 1000; ++i)
    thousand += std::string(i ? "," : "") + R"({"weapon":{"id":"w)" + std::to_string(i) +
                R"("},"score":{"total":1.5},"color":"#fff"})";
  thousand += "]}";
  hullscope::testing_support::start_log_capture();
  // Without a path the elements of rows are not looked at, so numbers, null and an unknown key
  // beside rows pass.
  for (std::string args : {std::string(R"({"rows":[]})"), thousand,
                           std::string(R"({"rows":[1,"x",null,[]],"other":5})")}) {
    auto f = call("export_csv", args);
    EXPECT_TRUE(f.reply.ok);
    EXPECT_EQ(f.reply.body, "null");
  }
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  EXPECT_TRUE(fs::is_empty(work_));
  EXPECT_TRUE(fs::is_empty(data_home_));

  auto obj = call("export_csv", R"({"rows":{"a":1}})");
  EXPECT_FALSE(obj.reply.ok);
  EXPECT_EQ(obj.reply.body,
            "invalid args `rows` for command `export_csv`: invalid type: map, expected a sequence");
  auto none = call("export_csv", "{}");
  EXPECT_EQ(
      none.reply.body,
      "invalid args `rows` for command `export_csv`: command export_csv missing required key rows");
}

namespace {

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// `rows` as JSON text: braced lists of two texts would read as objects.
std::string export_args(std::string_view rows, const fs::path& path) {
  return nlohmann::json{{"rows", nlohmann::json::parse(rows)}, {"path", path.string()}}.dump();
}

}  // namespace

TEST_F(CommandDispatch, ExportWritesTheRowsToThePath) {
  const fs::path target = work_ / "导出.csv";
  std::ofstream(target) << "an older export, longer than the new one\n";
  // The raw literal leaves the escapes to the JSON parser, so the cells hold a real line feed and
  // real quotes, which the CSV then has to quote.
  const auto rows = R"([["名称", "来源", "简评"],
                        ["Alpha, \"Mk II\"", "原版", "第一行\n第二行"],
                        ["Beta", "", ""]])";
  hullscope::testing_support::start_log_capture();
  auto f = call("export_csv", export_args(rows, target));
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  ASSERT_TRUE(f.reply.ok) << f.reply.body;
  EXPECT_EQ(f.reply.body, "null");
  EXPECT_EQ(read_bytes(target),
            "\xEF\xBB\xBF名称,来源,简评\r\n\"Alpha, \"\"Mk II\"\"\",原版,\"第一行\n第二行\"\r\n"
            "Beta,,\r\n");
  // Renamed into place: no temporary is left beside it.
  EXPECT_EQ(names_in(work_), std::vector<std::string>{"导出.csv"});
}

TEST_F(CommandDispatch, ExportFailuresLeaveNoPartialFile) {
  const auto rows = R"([["a", "b"], ["1", "2"]])";
  fs::create_directories(work_ / "out");
  std::ofstream(work_ / "plain") << "x";
  // Three ways a target cannot be written: its folder is missing, it is a folder itself, or a
  // plain file stands where a folder should be.
  const struct {
    fs::path target;
    std::string text;
  } cases[] = {
      {work_ / "missing" / "w.csv", "No such file or directory"},
      {work_ / "out", "Is a directory"},
      {work_ / "plain" / "w.csv", "Not a directory"},
  };
  for (const auto& c : cases) {
    auto f = call("export_csv", export_args(rows, c.target));
    EXPECT_FALSE(f.reply.ok) << c.target;
    EXPECT_EQ(f.reply.body, c.text) << c.target;
  }
  EXPECT_EQ(names_in(work_), (std::vector<std::string>{"out", "plain"}));
  EXPECT_TRUE(fs::is_empty(work_ / "out"));

  // A write that fails half way (a full disk) keeps the previous file whole.
  const fs::path target = work_ / "out" / "w.csv";
  std::ofstream(target) << "previous";
  // The hook's result is taken as an errno: ENOSPC makes the write fail with that system text,
  // while 0 lets it go on.
  hullscope::common::set_write_fault_for_testing([](const fs::path&) { return ENOSPC; });
  auto full = call("export_csv", export_args(rows, target));
  // Cleared at once, since the hook is not bound to this call and would fail later exports too.
  hullscope::common::set_write_fault_for_testing({});
  EXPECT_EQ(full.reply.body, "No space left on device");
  // The old bytes survive because the new ones go to a temporary that replaces the target only
  // once it is whole.
  EXPECT_EQ(read_bytes(target), "previous");
  EXPECT_EQ(names_in(work_ / "out"), std::vector<std::string>{"w.csv"});
}

TEST_F(CommandDispatch, ExportWithAPathTakesRowsOfTextsOnly) {
  const fs::path target = work_ / "w.csv";
  // One bad cell refuses the whole call before anything is written, even after a good row. A null
  // path counts as a wrong type, not as an absent path. The last path holds a NUL, where a C
  // string would end; it must fail rather than write w.csv.
  const struct {
    std::string args, text;
  } cases[] = {
      {export_args(R"([["a"], {"weapon": "x"}])", target),
       "invalid args `rows` for command `export_csv`: invalid type: map, expected a sequence"},
      {export_args(R"([["a", 1.5]])", target),
       "invalid args `rows` for command `export_csv`: invalid type: floating point `1.5`, "
       "expected a string"},
      {export_args(R"([["a", null]])", target),
       "invalid args `rows` for command `export_csv`: invalid type: null, expected a string"},
      {R"({"rows":[["a"]],"path":null})",
       "invalid args `path` for command `export_csv`: invalid type: null, expected a string"},
      {R"({"rows":[["a"]],"path":5})",
       "invalid args `path` for command `export_csv`: invalid type: integer `5`, expected a "
       "string"},
      {export_args(R"([["a"]])", target.string() + '\0' + "x"), "Invalid argument"},
  };
  for (const auto& c : cases) {
    auto f = call("export_csv", c.args);
    EXPECT_FALSE(f.reply.ok) << c.args;
    EXPECT_EQ(f.reply.body, c.text) << c.args;
  }
  EXPECT_TRUE(fs::is_empty(work_));
}

namespace {

// The two roads of an export's write: an unnamed file named at the end, and the temporary
// name from the start, where the file system has no unnamed files.
struct WriteRoad {
  const char* name;
  bool unnamed;
};
constexpr WriteRoad kWriteRoads[] = {{"unnamed", true}, {"named", false}};

// Chooses the road for one scope. The destructor turns unnamed files back on even when an ASSERT
// leaves the test early, so the setting does not leak into later tests.
struct RoadScope {
  explicit RoadScope(const WriteRoad& road) {
    hullscope::common::set_unnamed_files_for_testing(road.unnamed);
  }
  ~RoadScope() { hullscope::common::set_unnamed_files_for_testing(true); }
};

constexpr auto kTwoRows = R"([["a", "b"], ["1", "2"]])";
constexpr auto kTwoRowsCsv =
    "\xEF\xBB\xBF"
    "a,b\r\n1,2\r\n";

fs::perms perms_of(const fs::path& p) { return fs::status(p).permissions(); }

}  // namespace

TEST_F(CommandDispatch, ExportKeepsWhatItReplaces) {
  for (const auto& road : kWriteRoads) {
    SCOPED_TRACE(road.name);
    RoadScope scope(road);
    // Both roads share the fixture's work folder, so the second must start empty: its
    // create_symlink calls would fail on the links of the first.
    for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    fs::create_directories(work_ / "real");

    // The permission bits of the file replaced, whatever they were.
    for (auto mode : {fs::perms(0600), fs::perms(0755), fs::perms(0444)}) {
      const fs::path target = work_ / "kept.csv";
      fs::remove(target);
      std::ofstream(target) << "older";
      fs::permissions(target, mode);
      auto f = call("export_csv", export_args(kTwoRows, target));
      ASSERT_TRUE(f.reply.ok) << f.reply.body;
      EXPECT_EQ(read_bytes(target), kTwoRowsCsv);
      // Mode 0444 can be replaced too, since a rename needs write permission on the folder, not on
      // the file.
      EXPECT_EQ(static_cast<int>(perms_of(target)), static_cast<int>(mode));
    }

    // A link is written through to the file it names, also one that names nothing yet; the
    // links stay links.
    std::ofstream(work_ / "real" / "a.csv") << "older";
    // A relative link counts from the link's own folder, not from the process's current one. The
    // three cover a relative link, an absolute link to a link, and a link whose file is missing.
    fs::create_symlink("real/a.csv", work_ / "to-a.csv");
    fs::create_symlink(work_ / "to-a.csv", work_ / "to-to-a.csv");
    fs::create_symlink("b.csv", work_ / "real" / "to-b.csv");
    const struct {
      fs::path link, file;
    } links[] = {
        {work_ / "to-a.csv", work_ / "real" / "a.csv"},
        {work_ / "to-to-a.csv", work_ / "real" / "a.csv"},
        {work_ / "real" / "to-b.csv", work_ / "real" / "b.csv"},
    };
    for (const auto& l : links) {
      // Each round starts from a fresh file, so that bytes written through one link cannot pass
      // for those of the next; b.csv stays missing.
      fs::remove(l.file);
      if (l.file.filename() == "a.csv") std::ofstream(l.file) << "older";
      auto f = call("export_csv", export_args(kTwoRows, l.link));
      ASSERT_TRUE(f.reply.ok) << l.link << ": " << f.reply.body;
      EXPECT_TRUE(fs::is_symlink(l.link)) << l.link;
      EXPECT_EQ(read_bytes(l.file), kTwoRowsCsv) << l.link;
    }

    // The longest names a folder takes, new and replaced.
    for (size_t bytes : {250u, 255u}) {
      std::string name;
      while (name.size() + 3 <= bytes - 4) name += "导";  // three bytes each
      // The x's fill what the three-byte characters leave over. For 255 there are 251 bytes before
      // .csv: 83 characters make 249 and 2 x's complete it. For 250 the 82 characters fit exactly.
      name += std::string(bytes - 4 - name.size(), 'x') + ".csv";
      ASSERT_EQ(name.size(), bytes);
      // The first round creates the file and the second replaces it. 255 bytes is the usual Linux
      // limit for a name, so a temporary cannot be called by the target's full name with more
      // added.
      for (int round = 0; round < 2; ++round) {
        auto f = call("export_csv", export_args(kTwoRows, work_ / name));
        ASSERT_TRUE(f.reply.ok) << bytes << ": " << f.reply.body;
        EXPECT_EQ(read_bytes(work_ / name), kTwoRowsCsv);
      }
      fs::remove(work_ / name);
    }

    // Nothing besides the targets.
    EXPECT_EQ(names_in(work_),
              (std::vector<std::string>{"kept.csv", "real", "to-a.csv", "to-to-a.csv"}));
    EXPECT_EQ(names_in(work_ / "real"), (std::vector<std::string>{"a.csv", "b.csv", "to-b.csv"}));
  }
}

TEST_F(CommandDispatch, ExportRefusesTargetsThatAreNoPlainFile) {
  const fs::path fifo = work_ / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directories(work_ / "folder");
  // Following the link leads to a device, so the export must look at what the link names, not at
  // the link.
  fs::create_symlink("/dev/null", work_ / "device.csv");
  fs::create_symlink("folder", work_ / "to-folder.csv");
  // The two links name each other, so following them never ends in a file and gives ELOOP's text.
  fs::create_symlink("loop-b.csv", work_ / "loop-a.csv");
  fs::create_symlink("loop-a.csv", work_ / "loop-b.csv");
  const struct {
    fs::path target;
    std::string text;
  } cases[] = {
      {fifo, "不是普通文件"},
      {work_ / "device.csv", "不是普通文件"},
      {work_ / "to-folder.csv", "Is a directory"},
      {work_ / "loop-a.csv", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    // A writer that opened the FIFO would wait for a reader: the call runs aside, and a
    // reader is opened if it does not answer within a minute (far beyond a loaded machine's
    // answer), so that a fault fails instead of hanging.
    auto answer = std::async(std::launch::async,
                             [&] { return call("export_csv", export_args(kTwoRows, c.target)); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << c.target << " blocked the export";
      // O_NONBLOCK opens the reading end without waiting for a writer. With a reader there, a
      // blocked writer's open() returns, so the wait below can end.
      FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
      answer.wait();
    }
    auto f = answer.get();
    EXPECT_FALSE(f.reply.ok) << c.target;
    EXPECT_EQ(f.reply.body, c.text) << c.target;
  }
  // Refused targets must stay what they were: a rename over the FIFO would have turned it into a
  // plain file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names_in(work_),
            (std::vector<std::string>{"device.csv", "fifo.csv", "folder", "loop-a.csv",
                                      "loop-b.csv", "to-folder.csv"}));
  EXPECT_TRUE(fs::is_empty(work_ / "folder"));
}

// A child exports over one file again and again until it is killed at a random moment: the
// file is always whole (the old bytes or the new), and whatever the run left of its own is
// gone after the next export into the folder.
TEST_F(CommandDispatch, AKilledExportLeavesNothingBehind) {
  std::string rows = "[";
  for (int i = 0; i < 10000; ++i)
    rows += std::string(i ? "," : "") + R"(["Weapon )" + std::to_string(i) +
            R"(", "原版", "a comment long enough to make the file about a megabyte"])";
  rows += "]";
  const fs::path target = work_ / "weapons.csv";
  const std::string args = export_args(rows, target);
  const std::string older = "the previous export";
  for (const auto& road : kWriteRoads) {
    SCOPED_TRACE(road.name);
    RoadScope scope(road);
    // How long the write itself takes here, from the bytes' start to the renamed file.
    auto start = std::chrono::steady_clock::now();
    // Moves the start to the moment the bytes begin to be written, leaving out the work before it.
    hullscope::common::set_write_fault_for_testing([&start](const fs::path&) {
      start = std::chrono::steady_clock::now();
      return 0;
    });
    ASSERT_TRUE(export_csv(ctx_, InvokeBody{args}).ok);
    // Held to at least 1000 microseconds, so that a fast disk does not shrink the span given to
    // kill_at_random() to nothing: 1000 gives 1250 there.
    const long write_us =
        std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
    // The hook refers to the local start, so it must go before start does.
    hullscope::common::set_write_fault_for_testing({});
    const std::string full = read_bytes(target);
    // The fixed seed gives the same sequence of random numbers on each run and on both roads.
    std::mt19937 rng(20261217);
    // A multiple of four: one kill in four falls anywhere.
    const int kills = hullscope::testing_support::rounds_for_build(12, 4);
    for (int k = 0; k < kills; ++k) {
      // Puts the old text back, so that the file can afterwards be told to be either untouched or
      // fully replaced.
      std::ofstream(target, std::ios::trunc) << older;
      // A fork copies unwritten stdout text into the child; flushing first keeps it from being
      // printed twice.
      std::fflush(stdout);
      int writing[2];
      ASSERT_EQ(::pipe(writing), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(writing[0]);
        // Says when the bytes start to go to the disk.
        hullscope::common::set_write_fault_for_testing([fd = writing[1]](const fs::path&) {
          (void)!::write(fd, "x", 1);
          return 0;
        });
        // The loop ends only when the child is killed, so the child never runs the rest of the
        // test.
        for (;;) (void)export_csv(ctx_, InvokeBody{args});
      }
      ::close(writing[1]);
      // Most kills fall while the bytes are written, the others anywhere.
      hullscope::testing_support::kill_at_random(child, writing[0], k % 4 != 0, rng,
                                                 write_us + write_us / 4);

      const std::string now = read_bytes(target);
      EXPECT_TRUE(now == older || now == full) << "kill " << k << ": " << now.size() << " bytes";
      for (const auto& name : names_in(work_)) {
        if (name == "weapons.csv") continue;
        // A temporary's name tells which process made it, so a leftover must trace back to the
        // killed child.
        EXPECT_EQ(temporary_owner(name), child) << name;
      }
      // The next export of the folder (a small one, to another file) clears the rest. It runs
      // on this thread: a pool thread still freeing its call's memory at the next fork could
      // leave the child blocked on the sanitizer allocator's lock.
      ASSERT_TRUE(export_csv(ctx_, InvokeBody{export_args(kTwoRows, work_ / "other.csv")}).ok);
      EXPECT_EQ(names_in(work_), (std::vector<std::string>{"other.csv", "weapons.csv"}))
          << "kill " << k;
      // Removed so that the next kill's listing holds only weapons.csv and what the child left.
      fs::remove(work_ / "other.csv");
    }
  }
}

TEST_F(CommandDispatch, RevealFile) {
  std::vector<fs::path> shown;
  CommandContext ctx;
  ctx.reveal_file = [&shown](const fs::path& p) -> hullscope::common::Result<void> {
    shown.push_back(p);
    return {};
  };
  CommandContext broken;
  broken.reveal_file = [](const fs::path&) -> hullscope::common::Result<void> {
    return hullscope::common::fail("no file manager");
  };
  const fs::path file = work_ / "weapon_data.csv";
  std::ofstream(file) << "id\n";
  // This link names a missing file and must be refused like a missing path, while link.csv below
  // must pass.
  fs::create_symlink(work_ / "gone.csv", work_ / "broken.csv");
  fs::create_symlink(file, work_ / "link.csv");

  auto reveal = [](const std::string& path, const CommandContext& c) {
    // dump() quotes and escapes the path, which a backslash or a NUL needs to arrive unchanged.
    return call_command("reveal_file", R"({"path":)" + nlohmann::json(path).dump() + "}", c).reply;
  };
  Reply r = reveal(file.native(), ctx);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "null");
  EXPECT_TRUE(reveal(work_.native(), ctx).ok);
  EXPECT_TRUE(reveal((work_ / "link.csv").native(), ctx).ok);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], file);
  EXPECT_EQ(shown[1], work_);

  // The last path is an existing file's name up to its NUL, so a check through a plain C string
  // would find the file.
  struct Missing {
    std::string path;
  } missing[] = {{(work_ / "nope.csv").native()},
                 {(work_ / "broken.csv").native()},
                 {""},
                 {R"(C:\Games\x.csv)"},
                 {file.native() + std::string(1, '\0') + "x"}};
  for (const auto& m : missing) {
    Reply miss = reveal(m.path, ctx);
    EXPECT_FALSE(miss.ok);
    EXPECT_EQ(miss.body, "文件不存在: " + m.path);
  }
  // Still three: a missing path is refused before the hook is called.
  EXPECT_EQ(shown.size(), 3u);

  // The file exists, so the hook is reached and its error text follows the command's own prefix.
  Reply failed = reveal(file.native(), broken);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "打开文件管理器失败: no file manager");
}
