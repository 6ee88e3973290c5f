// The program's own files pass the same gate as the game's: a FIFO, a device or a file far
// larger than any of its sort in the place of a cache or configuration file is one that cannot
// be read, so no command waits on it for ever or reads it without end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command_call.hpp"
#include "log_capture.hpp"

using hullscope::commands::Reply;
using hullscope::testing_support::CommandEnv;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const std::string kGame = HULLSCOPE_SAMPLE_GAME;
const std::string kGameArgs = nlohmann::json{{"args", {{"game_dir", kGame}}}}.dump();

class OwnFileGate : public CommandEnv {
 protected:
  std::pair<Reply, std::string> run(std::string_view name, const std::string& args) {
    hullscope::testing_support::start_log_capture();
    auto f = call(name, args);
    std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_EQ(f.answers, 1u) << name;
    return {f.reply, out};
  }

  // Every kind cached from the sample game, both weights files, and anchors.
  void fill() {
    fs::remove_all(cache_dir());
    fs::remove_all(work_ / "configs");
    for (const char* name : {"load_from_dir", "load_ships_from_dir", "load_fighters_from_dir"})
      ASSERT_TRUE(run(name, kGameArgs).first.ok) << name;
    ASSERT_TRUE(fs::exists(work_ / "configs/weights_config.json"));
    ASSERT_TRUE(fs::exists(work_ / "configs/fighter_weights_config.json"));
    std::ofstream(work_ / "configs/anchors.json")
        << R"([{"id":"light_autocannon","target":50,"tol":1000}])";
  }
};

}  // namespace

namespace {

std::string with_reason(std::string text, const std::string& reason) {
  for (size_t at; (at = text.find("<why>")) != std::string::npos;) text.replace(at, 5, reason);
  return text;
}

}  // namespace

TEST_F(OwnFileGate, AFifoADeviceOrAHugeFileInPlaceOfAnOwnFileCannotBeRead) {
  const std::string meta = (cache_dir() / "meta.json").string();
  auto list = [&](const char* kind) {
    return (cache_dir() / (std::string(kind) + ".json")).string();
  };
  const std::string unreadable = " → <why>\n";
  struct Step {
    std::string command, args;
    bool ok;
    std::string body;  // "": not compared; <why>: the reason the file cannot be read
    std::string line;  // printed by the call; "": not looked for
  };
  constexpr std::uintmax_t kSmallCap = 16u << 20, kListCap = 512u << 20;
  struct Case {
    fs::path file;
    std::uintmax_t cap;
    std::vector<Step> steps;
  } cases[] = {
      {meta,
       kSmallCap,
       {{"get_cached_meta", "{}", false, "读取缓存元信息失败: " + meta, ""},
        {"load_data", "{}", false, "NEED_GAME_DIR",
         "[cache][boot] 读取 meta 失败: " + meta + unreadable},
        {"load_ships", "{}", false, "NEED_GAME_DIR",
         "[cache][boot] 读取 meta 失败: " + meta + unreadable},
        {"load_from_dir", kGameArgs, true, "",
         "[cache][warn] 读取 meta 失败: " + meta + unreadable},
        {"get_cached_meta", "{}", true, "", ""}}},
      {list("weapons"),
       kListCap,
       {{"load_data", "{}", false, "NEED_GAME_DIR",
         "[cache][boot] 读取 weapons.json 失败: " + list("weapons") + unreadable},
        {"load_from_dir", kGameArgs, true, "",
         "[cache][warn] 读取 weapons.json 失败: " + list("weapons") + unreadable},
        {"load_data", "{}", true, "", ""}}},
      {list("ships"),
       kListCap,
       {{"load_ships", "{}", false, "NEED_GAME_DIR",
         "[cache][boot] 读取 ships.json 失败: " + list("ships") + unreadable},
        {"load_ships_from_dir", kGameArgs, true, "", ""},
        {"load_ships", "{}", true, "", ""}}},
      {list("fighters"),
       kListCap,
       {{"load_fighters", "{}", false, "NEED_GAME_DIR",
         "[cache][boot] 读取 fighters.json 失败: " + list("fighters") + unreadable},
        {"load_fighters_from_dir", kGameArgs, true, "", ""},
        {"load_fighters", "{}", true, "", ""}}},
      // Not a record a killed write left: it names nothing to finish.
      {cache_dir() / "replace.pending",
       kSmallCap,
       {{"load_data", "{}", true, "", ""}, {"get_cached_meta", "{}", true, "", ""}}},
      {work_ / "configs/weights_config.json",
       kSmallCap,
       {{"clear_cache", "{}", true, "null", ""},
        {"load_from_dir", kGameArgs, true, "", "[scoring] 权重加载失败，使用默认: <why>\n"},
        {"tune_weights", "{}", false, "调参失败: <why>", ""}}},
      {work_ / "configs/fighter_weights_config.json",
       kSmallCap,
       {{"load_fighters_from_dir", kGameArgs, true, "",
         "[fighter::scoring] load weights failed, fallback default: <why>\n"}}},
      {work_ / "configs/anchors.json",
       kSmallCap,
       {{"tune_weights", "{}", false, "调参失败: 读取 anchors.json 失败", ""}}},
  };
  enum class Stand { fifo, device, huge };
  for (const auto& c : cases)
    for (Stand stand : {Stand::fifo, Stand::device, Stand::huge}) {
      SCOPED_TRACE(c.file.string() + (stand == Stand::fifo     ? " as a FIFO"
                                      : stand == Stand::device ? " as a link to /dev/zero"
                                                               : " one byte over its cap"));
      fill();
      fs::remove(c.file);
      std::string why = "不是普通文件";
      if (stand == Stand::fifo) {
        ASSERT_EQ(::mkfifo(c.file.c_str(), 0600), 0);
      } else if (stand == Stand::device) {
        fs::create_symlink("/dev/zero", c.file);
      } else {
        std::ofstream(c.file).put('[');
        fs::resize_file(c.file, c.cap + 1);  // sparse: nothing of it is on the disk
        why = "文件大小超过 " + std::to_string(c.cap >> 20) + " MiB 上限";
      }
      for (const auto& s : c.steps) {
        auto [reply, out] = run(s.command, s.args);
        EXPECT_EQ(reply.ok, s.ok) << s.command << ": " << reply.body;
        if (!s.body.empty()) {
          EXPECT_EQ(reply.body, with_reason(s.body, why)) << s.command;
        }
        if (!s.line.empty()) {
          EXPECT_THAT(out, HasSubstr(with_reason(s.line, why))) << s.command;
        }
      }
    }
}
