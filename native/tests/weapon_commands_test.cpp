/*
 * Calls the cache, sprite, loading and tuning commands by name with JSON argument text and checks
 * the reply's ok flag and body, often byte for byte. The WeaponCommands tests share folders
 * provided by CommandEnv: the cache folder, the data folder and a working folder with the tuner's
 * configs. Tests that need weapons run load_from_dir first, because load_data and tune_weights
 * work from the cache it leaves behind. Calls whose printed lines matter run between
 * start_log_capture and end_log_capture.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "command_call.hpp"
#include "commands/tuning.hpp"
#include "commands/weapon.hpp"
#include "log_capture.hpp"
#include "weapon_scoring_support.hpp"

using namespace hullscope::commands;
using hullscope::testing_support::call_command;
using hullscope::testing_support::CommandEnv;
namespace fs = std::filesystem;

namespace {

// Lets a test plant cache files by hand, so the commands can meet content such as a cut-off
// meta.json or a bare array.
class WeaponCommands : public CommandEnv {
 protected:
  void write_cache_file(const std::string& name, const std::string& text) {
    // An output stream does not create missing parent folders; without this the write would fail
    // silently.
    fs::create_directories(cache_dir());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next command runs. Opening truncates, so a second write to the same name replaces the
    // first.
    std::ofstream(cache_dir() / name, std::ios::binary) << text;
  }
};

// A file that cannot be opened gives an empty string rather than an error, so a wrong path shows
// up as a failed comparison.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// EVP_DecodeBlock writes three bytes for each four characters and counts padding as zero bytes, so
// the padding has to be cut off afterwards. "QQ==" decodes to n = 3 with pad = 2, leaving the
// single byte "A".
std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  // Malformed input returns a readable marker, so the caller's comparison fails and prints it.
  if (n < 0) return "<invalid base64>";
  size_t pad = 0;
  if (!text.empty() && text.back() == '=')
    pad = text.size() > 1 && text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace

// Nothing is merged or sorted: the id "x" appears twice and both records stay, at positions 0 and
// 2.
TEST(CollectWeaponRecords, KeepsEveryWeaponInOrder) {
  std::vector<hullscope::weapon::WeaponWithScore> list{listed_weapon("x", 1), listed_weapon("y", 2),
                                                       listed_weapon("x", 3)};
  auto records = collect_weapon_records(std::move(list));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, "x");
  EXPECT_EQ(records[1].id, "y");
  EXPECT_EQ(records[2].id, "x");
  EXPECT_EQ(records[2].raw_csv.at("id"), "x");
  EXPECT_TRUE(collect_weapon_records({}).empty());
}

// A missing meta.json is a normal answer, while one that exists but cannot be parsed or read is an
// error naming its path. Valid content is parsed and written out again, which removes the layout
// whitespace and sorts object members.
TEST_F(WeaponCommands, GetCachedMeta) {
  auto fresh = call("get_cached_meta");
  EXPECT_TRUE(fresh.reply.ok);
  EXPECT_EQ(fresh.reply.body, R"({"exists":false})");
  EXPECT_TRUE(fs::is_directory(data_home_ / "hullscope"));

  // The stored order is game_dir, env_hash, updated_at; the answer sorts the members.
  write_cache_file("meta.json",
                   "{\n  \"game_dir\": \"D:\\\\Games\\\\V\",\n  \"env_hash\": \"00ff\",\n"
                   "  \"updated_at\": 1700000000\n}");
  // An argument object is never looked at by a command without arguments.
  auto meta = call("get_cached_meta", R"({"args":[1,2]})");
  EXPECT_TRUE(meta.reply.ok);
  EXPECT_EQ(meta.reply.body,
            R"({"env_hash":"00ff","game_dir":"D:\\Games\\V","updated_at":1700000000})");

  // The answer is not held to the shape of a meta record. Arrays keep their order, and only the
  // members of the nested object are sorted.
  write_cache_file("meta.json", "[1, 0.1, {\"b\": null, \"a\": \"x\"}]");
  EXPECT_EQ(call("get_cached_meta").reply.body, R"([1,0.1,{"a":"x","b":null}])");

  write_cache_file("meta.json", "{\"game_dir\": ");
  auto bad = call("get_cached_meta");
  EXPECT_FALSE(bad.reply.ok);
  EXPECT_EQ(bad.reply.body, "解析缓存元信息 JSON 失败: " + (cache_dir() / "meta.json").native());

  fs::remove(cache_dir() / "meta.json");
  // A folder under the file's name exists but cannot be read as a file, which reaches the read
  // error instead of the parse error above. The real file must be removed first, since the name is
  // taken.
  fs::create_directory(cache_dir() / "meta.json");
  auto dir = call("get_cached_meta");
  EXPECT_FALSE(dir.reply.ok);
  EXPECT_EQ(dir.reply.body, "读取缓存元信息失败: " + (cache_dir() / "meta.json").native());
}

// Clearing empties the folder, backup included, but keeps the folder itself. The log is compared
// whole, so exactly one line may be printed.
TEST_F(WeaponCommands, ClearCache) {
  write_cache_file("meta.json", "{}");
  write_cache_file("weapons.json", "{}");
  write_cache_file("weapons.json.bak", "{}");
  hullscope::testing_support::start_log_capture();
  auto cleared = call("clear_cache");
  std::string out = hullscope::testing_support::end_log_capture();
  EXPECT_TRUE(cleared.reply.ok);
  EXPECT_EQ(cleared.reply.body, "null");
  EXPECT_TRUE(fs::is_directory(cache_dir()));
  EXPECT_TRUE(fs::is_empty(cache_dir()));
  EXPECT_EQ(out, "[cache] 已清理缓存目录: " + cache_dir().native() + "\n");
}

TEST_F(WeaponCommands, ReadWeaponSprite) {
  const std::string game = HULLSCOPE_SAMPLE_GAME;
  // Without a mod argument, modDir is still sent, as an empty string; the failure texts below show
  // that it then adds no search folder.
  auto sprite = [&](const std::string& path, const std::string& mod = "") {
    nlohmann::json args = {{"args", {{"gameDir", game}, {"spritePath", path}, {"modDir", mod}}}};
    return call("read_weapon_sprite", args.dump()).reply;
  };
  const std::string prefix = "data:image/png;base64,";

  Reply core = sprite("graphics/weapons/pulse_laser_turret.png");
  ASSERT_TRUE(core.ok) << core.body;
  // The body of a successful reply is a quoted JSON string, so it must be parsed before the prefix
  // can be compared.
  std::string url = nlohmann::json::parse(core.body).get<std::string>();
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  EXPECT_EQ(base64_decode(std::string_view(url).substr(prefix.size())),
            file_bytes(fs::path(game) / "voidfarer-core/graphics/weapons/pulse_laser_turret.png"));

  // A mod's sprite is found only in its mod folder.
  const std::string mod_sprite = "graphics/arclight/arc_caster_turret.png";
  Reply from_mod = sprite(mod_sprite, game + "/mods/arclight-armory");
  ASSERT_TRUE(from_mod.ok) << from_mod.body;
  // The view points into a temporary string, which lives until the end of the full expression, so
  // the decode still reads valid memory.
  EXPECT_EQ(base64_decode(std::string_view(nlohmann::json::parse(from_mod.body).get<std::string>())
                              .substr(prefix.size())),
            file_bytes(fs::path(game) / "mods/arclight-armory" / mod_sprite));

  const std::string roots = "（查找于 " + game + "/voidfarer-core、" + game + "）";
  // The rows cover an empty path, a mod sprite without its mod folder, a miss that lists the mod
  // folder as third place searched, a folder instead of a file, and a path with "..". That last
  // one would lead to the sprite read above if it were followed, yet it is answered as not
  // existing.
  struct Failure {
    std::string path, mod, text;
  } failures[] = {
      {"", "", "贴图路径为空"},
      {mod_sprite, "", "贴图文件不存在: " + mod_sprite + roots},
      {"graphics/weapons/none.png", game + "/mods/arclight-armory",
       "贴图文件不存在: graphics/weapons/none.png（查找于 " + game + "/voidfarer-core、" + game +
           "、" + game + "/mods/arclight-armory）"},
      {"graphics/weapons", "", "读取贴图失败: Is a directory"},
      {"../voidfarer-core/graphics/weapons/pulse_laser_turret.png", "",
       "贴图文件不存在: ../voidfarer-core/graphics/weapons/pulse_laser_turret.png" + roots},
  };
  for (const auto& f : failures) {
    Reply r = sprite(f.path, f.mod);
    EXPECT_FALSE(r.ok) << f.path;
    // Failure bodies are plain text, not JSON strings, so they are compared without parsing.
    EXPECT_EQ(r.body, f.text);
  }
}

namespace {

// The doubled braces make each pair an object member. For "/g" the result is
// {"args":{"game_dir":"/g"}}, and dump() escapes characters such as backslashes in the path.
std::string load_from_dir_args(const std::string& dir) {
  return nlohmann::json{{"args", {{"game_dir", dir}}}}.dump();
}

}  // namespace

TEST_F(WeaponCommands, LoadFromDirLogsItsArgumentsFirst) {
  const std::string game = HULLSCOPE_SAMPLE_GAME;
  hullscope::testing_support::start_log_capture();
  auto loaded = call("load_from_dir", load_from_dir_args(game));
  std::string out = hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(loaded.reply.ok) << loaded.reply.body;
  // Checking the start of the log fixes the order: the arguments line comes before the first line
  // of the load. No rescan field is printed when none was sent.
  EXPECT_TRUE(out.starts_with("[load_from_dir] args = LoadFromDirArgs { game_dir: \"" + game +
                              "\" }\n[load] 开始加载: game_dir=" + game + "\n"))
      << out;
  auto doc = nlohmann::json::parse(loaded.reply.body);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_FALSE(doc["weapons"].empty());
  EXPECT_EQ(doc["weapons"][0]["weapon"]["source"], "vanilla");
  EXPECT_TRUE(fs::exists(cache_dir() / "weapons.json"));

  // The cache now answers load_data with the same list.
  hullscope::testing_support::start_log_capture();
  auto cached = call("load_data");
  hullscope::testing_support::end_log_capture();
  EXPECT_TRUE(cached.reply.ok);
  EXPECT_EQ(cached.reply.body, loaded.reply.body);

  // Asked to rescan, it reads the files although the cache would answer, and says so.
  hullscope::testing_support::start_log_capture();
  auto rescanned = call("load_from_dir",
                        nlohmann::json{{"args", {{"game_dir", game}, {"rescan", true}}}}.dump());
  out = hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(rescanned.reply.ok) << rescanned.reply.body;
  EXPECT_TRUE(out.starts_with("[load_from_dir] args = LoadFromDirArgs { game_dir: \"" + game +
                              "\", rescan: true }\n"))
      << out;
  EXPECT_EQ(out.find("[cache] 命中缓存"), std::string::npos) << out;
  EXPECT_NE(out.find("[scan] 处理 vanilla: "), std::string::npos) << out;
  // The files have not changed, so a fresh scan must produce the same bytes as the first load.
  EXPECT_EQ(rescanned.reply.body, loaded.reply.body);
}

TEST_F(WeaponCommands, ClearedCacheNeedsAGameFolderAgain) {
  hullscope::testing_support::start_log_capture();
  ASSERT_TRUE(call("load_from_dir", load_from_dir_args(HULLSCOPE_SAMPLE_GAME)).reply.ok);
  // Shows that the cache did answer before it was cleared, so the later failure comes from
  // clear_cache.
  EXPECT_TRUE(call("load_data").reply.ok);
  EXPECT_EQ(call("clear_cache").reply.body, "null");
  auto after = call("load_data");
  hullscope::testing_support::end_log_capture();
  EXPECT_FALSE(after.reply.ok);
  EXPECT_EQ(after.reply.body, "NEED_GAME_DIR");
  EXPECT_EQ(call("get_cached_meta").reply.body, R"({"exists":false})");
}

// The stages build on each other: no cache, then a cache without anchors, then anchors already
// met, then an anchor out of reach. The load in the second stage serves all later ones.
TEST_F(WeaponCommands, TuneWeights) {
  hullscope::testing_support::start_log_capture();
  auto no_cache = call("tune_weights");
  std::string out = hullscope::testing_support::end_log_capture();
  EXPECT_EQ(no_cache.reply.body, "加载武器数据失败: NEED_GAME_DIR");
  // The missing cache ends the command before the tuner prints anything.
  EXPECT_EQ(out.find("[tuner]"), std::string::npos);

  hullscope::testing_support::start_log_capture();
  ASSERT_TRUE(call("load_from_dir", load_from_dir_args(HULLSCOPE_SAMPLE_GAME)).reply.ok);
  auto no_anchors = call("tune_weights");
  hullscope::testing_support::end_log_capture();
  EXPECT_FALSE(no_anchors.reply.ok);
  EXPECT_EQ(no_anchors.reply.body,
            "调参失败: 锚点文件不存在: " + (work_ / "configs/anchors.json").native());

  // Every anchor within its tolerance: the search is skipped and the report says so.
  fs::create_directories(work_ / "configs");
  // With target 50 and tolerance 1000, a score from -950 to 1050 is a hit. The unknown id is no
  // error and gets no row: the array closes right after light_autocannon's.
  std::ofstream(work_ / "configs/anchors.json")
      << R"([{"id":"light_autocannon","target":50,"tol":1000},{"id":"no_such_weapon","target":1}])";
  hullscope::testing_support::start_log_capture();
  auto skipped = call("tune_weights");
  hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(skipped.reply.ok) << skipped.reply.body;
  const std::string& body = skipped.reply.body;
  // Members in byte order, compact.
  size_t last = 0;
  for (const char* key :
       {"\"after_loss\":0.0,", "\"anchor_results\":[{\"after_score\":", "\"before_score\":",
        "\"hit\":true,\"id\":\"light_autocannon\",", "\"target\":50.0,\"tol\":1000.0}]",
        "\"before_loss\":0.0,", "\"iterations\":0,", "\"message\":\"初始损失已极小，无需调参。\",",
        "\"weights_updated\":false}"}) {
    // Each search starts where the previous key was found, so a member in the wrong place fails
    // even though it is present elsewhere in the body.
    size_t at = body.find(key, last);
    ASSERT_NE(at, std::string::npos) << key << " in " << body;
    last = at;
  }
  EXPECT_TRUE(body.starts_with("{\"after_loss\":")) << body;

  // A target no weight can reach: the search runs and rewrites the weights file.
  std::ofstream(work_ / "configs/anchors.json") << R"([["flak_cannon", 0.1, 0]])";
  hullscope::testing_support::start_log_capture();
  auto searched = call("tune_weights");
  hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(searched.reply.ok) << searched.reply.body;
  auto report = nlohmann::json::parse(searched.reply.body);
  // This anchor uses the array form: id, target, tolerance. Writing it replaced the earlier file,
  // so the report has one row.
  EXPECT_EQ(report["iterations"], 50);
  EXPECT_EQ(report["weights_updated"], true);
  ASSERT_EQ(report["anchor_results"].size(), 1u);
  EXPECT_EQ(report["anchor_results"][0]["id"], "flak_cannon");
  // The 32-bit target shows the digits of its 64-bit widening.
  EXPECT_NE(searched.reply.body.find("\"target\":0.10000000149011612"), std::string::npos)
      << searched.reply.body;
  EXPECT_TRUE(fs::exists(work_ / "configs/weights_config.json"));
}

// Of 100 calls, those with i % 10 == 9 are load_data, which makes 10 of them against 90 folder
// loads.
TEST_F(WeaponCommands, ConcurrentLoadsEachAnswerOnceAndLeaveAReadableCache) {
  const std::string args = load_from_dir_args(HULLSCOPE_SAMPLE_GAME);
  constexpr int kCalls = 100;
  // The object needs a name to live until the test ends; an unnamed one would be destroyed on this
  // line, before any call starts.
  const hullscope::testing_support::CacheLockWaitsLong waits_long;
  hullscope::testing_support::start_log_capture();
  std::vector<hullscope::testing_support::PendingCall> calls;
  for (int i = 0; i < kCalls; ++i)
    calls.push_back(start(i % 10 == 9 ? "load_data" : "load_from_dir", i % 10 == 9 ? "{}" : args));
  std::vector<hullscope::testing_support::Finished> done;
  // Finishing begins only after every call was started, so the calls can overlap. Going in start
  // order keeps done[i] matched to call i.
  for (auto& c : calls) done.push_back(hullscope::testing_support::finish(std::move(c)));
  std::string out = hullscope::testing_support::end_log_capture();

  std::string list;
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_TRUE(done[i].dispatched);
    // Exactly one answer: neither a lost reply nor a second one is accepted.
    EXPECT_EQ(done[i].answers, 1u) << i;
    if (i % 10 == 9) {
      // A start-up load racing the first writes may find no cache yet.
      if (!done[i].reply.ok) {
        EXPECT_EQ(done[i].reply.body, "NEED_GAME_DIR");
      }
      continue;
    }
    ASSERT_TRUE(done[i].reply.ok) << done[i].reply.body;
    auto doc = nlohmann::json::parse(done[i].reply.body);
    EXPECT_FALSE(doc["weapons"].empty());
    if (list.empty()) list = done[i].reply.body;
  }
  // Every load printed its whole arguments line.
  size_t lines = 0;
  for (size_t at = out.find("[load_from_dir] args = LoadFromDirArgs { game_dir: \"");
       at != std::string::npos; at = out.find("[load_from_dir] args = ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 90u);

  hullscope::testing_support::start_log_capture();
  auto cached = call("load_data");
  hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(cached.reply.ok) << cached.reply.body;
  // After all the competing writes, the cached list must still parse and hold as many weapons as
  // the first successful load returned.
  EXPECT_EQ(nlohmann::json::parse(cached.reply.body)["weapons"].size(),
            nlohmann::json::parse(list)["weapons"].size());
  auto meta = nlohmann::json::parse(call("get_cached_meta").reply.body);
  EXPECT_EQ(meta["game_dir"], HULLSCOPE_SAMPLE_GAME);
}
