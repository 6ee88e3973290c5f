#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_call.hpp"
#include "common/fs.hpp"
#include "log_capture.hpp"
#include "platform/host_bridge.hpp"

using namespace hullscope::commands;
using hullscope::testing_support::call_command;
using hullscope::testing_support::CommandEnv;
namespace fs = std::filesystem;

namespace {

class CommandDispatch : public CommandEnv {};

}  // namespace

TEST_F(CommandDispatch, NamesMatchByExactBytes) {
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
    EXPECT_EQ(f.dispatched, c.known) << c.name;
    EXPECT_EQ(f.answers, c.known ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(hullscope::platform::command_not_found_text("load-data"),
            "Command load-data not found");
}

TEST_F(CommandDispatch, RefusedArgumentsRunNothing) {
  hullscope::testing_support::start_log_capture();
  auto f = call("load_from_dir", R"({"args":{"gameDir":"G","game_dir":"G"}})");
  auto missing = call("load_from_dir", R"({"gameDir":"G"})");
  auto raw = call("read_weapon_sprite", "", /*raw=*/true);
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
  hullscope::common::set_write_fault_for_testing([](const fs::path&) { return ENOSPC; });
  auto full = call("export_csv", export_args(rows, target));
  hullscope::common::set_write_fault_for_testing({});
  EXPECT_EQ(full.reply.body, "No space left on device");
  EXPECT_EQ(read_bytes(target), "previous");
  EXPECT_EQ(names_in(work_ / "out"), std::vector<std::string>{"w.csv"});
}

TEST_F(CommandDispatch, ExportWithAPathTakesRowsOfTextsOnly) {
  const fs::path target = work_ / "w.csv";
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
  fs::create_symlink(work_ / "gone.csv", work_ / "broken.csv");
  fs::create_symlink(file, work_ / "link.csv");

  auto reveal = [](const std::string& path, const CommandContext& c) {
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
  EXPECT_EQ(shown.size(), 3u);

  Reply failed = reveal(file.native(), broken);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "打开文件管理器失败: no file manager");
}
