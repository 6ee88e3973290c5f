/*
 * Builds small game folders on disk and checks what is derived from them: the hash over the game
 * path and mod folder names, the map from mod folder to display name, the list of sources, and the
 * verdict on whether a folder is a game at all. Scanning and hashing both list the mods folder, so
 * several tests call both on one tree and expect matching names or matching errors. Expected
 * hashes are built with the same digest function, which is why that function is first pinned to
 * fixed values.
 */
#include "common/installation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/files/fs.hpp"
#include "scratch_dir.hpp"

using namespace hullscope::common;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

// The later hash tests compare one call of sha256_hex with another, so a wrong digest would go
// unnoticed there. These literals also fix the form: lower-case hex.
TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The hashed text is the game path, then "|", then the folder names joined by "|". Byte order puts
// "." (0x2E) before capitals and capitals before small letters, hence .hidden, Alpha, Zeta, beta,
// zeta. A locale-aware or case-blind sort would change the hash.
TEST(ComputeEnvHash, OnlyRealFoldersSortedByBytes) {
  ScratchDir dir;
  const std::string game = dir.path().string() + "/G";
  for (const char* mod : {"zeta", "Alpha", "beta", ".hidden", "Zeta"})
    dir.mkdir(fs::path("G/mods") / mod);
  dir.write("G/mods/archive.zip", "PK");
  dir.mkdir("elsewhere/linked");
  // A link to a folder is left out just as the plain file and the link to a file are: none of the
  // three names appears in the expected text.
  fs::create_directory_symlink(dir.path() / "elsewhere/linked", dir.path() / "G/mods/linked");
  fs::create_symlink(dir.path() / "G/mods/archive.zip", dir.path() / "G/mods/file-link");

  auto hash = compute_env_hash(game);
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  EXPECT_EQ(*hash, sha256_hex(game + "|.hidden|Alpha|Zeta|beta|zeta"));
}

// The path is hashed as text and not normalized, so one folder spelled with and without a final
// slash has two different hashes. Callers that compare hashes must keep the spelling the same.
TEST(ComputeEnvHash, GameFolderTextIsTakenVerbatim) {
  ScratchDir dir;
  dir.mkdir("G/mods");
  const std::string game = dir.path().string() + "/G";
  auto plain = compute_env_hash(game);
  auto slash = compute_env_hash(game + "/");
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(slash.has_value());
  EXPECT_EQ(*plain, sha256_hex(game + "|"));  // no mods: the text ends in "|"
  EXPECT_EQ(*slash, sha256_hex(game + "/|"));
  EXPECT_EQ(plain->size(), 64u);
}

// Listing fails in two ways, with mods absent or mods being a file, and the message is the
// system's own text for that error. Hashing and scanning must report it alike; an empty mods
// folder, by contrast, is a success.
TEST(ComputeEnvHash, UnlistableModsFolderIsAnError) {
  ScratchDir dir;
  dir.mkdir("nomods");
  dir.write("filemods/mods", "not a folder");
  const struct {
    const char* game;
    const char* message;
  } cases[] = {
      {"nomods", "No such file or directory"},
      {"filemods", "Not a directory"},
  };
  for (const auto& c : cases) {
    const std::string game = (dir.path() / c.game).string();
    auto hash = compute_env_hash(game);
    ASSERT_FALSE(hash.has_value()) << c.game;
    EXPECT_EQ(hash.error().message, c.message) << c.game;
    auto names = scan_mod_names(game);
    ASSERT_FALSE(names.has_value()) << c.game;
    EXPECT_EQ(names.error().message, c.message) << c.game;
  }
}

// The display name is taken when mod_info.json can be read leniently as an object whose "name" is
// a string. In the other cases here the folder name stands in. The string is used as it is: an
// empty name stays empty and outer blanks stay, so neither triggers the fallback. One bad value
// elsewhere spoils the whole file: version 0.9.1a costs "bare-number" its name.
TEST(ScanModNames, DisplayNameFromModInfo) {
  ScratchDir dir;
  const struct {
    const char* folder;
    const char* mod_info;  // nullptr: no file
    const char* display;
  } cases[] = {
      {"commented",
       "{\n  # the mod\n  \"id\": \"c\", // id\n  \"name\": \"Commented Mod\",\n  \"version\": "
       "\"1.0\",\n}\n",
       "Commented Mod"},
      {"bare-words", "{\n  id: bare_words,\n  name: Bare Words Mod,  # its name\n  version: v1,\n}",
       "Bare Words Mod"},
      {"bare-number", "{\"name\": \"Versioned\", \"version\": 0.9.1a}", "bare-number"},
      {"missing", nullptr, "missing"},
      {"number", "{\"name\": 5}", "number"},
      {"null", "{\"name\": null}", "null"},
      {"empty", "{\"name\": \"\"}", ""},
      {"untrimmed", "{\"name\": \"  Spaced  \"}", "  Spaced  "},
      {"array", "[{\"name\": \"x\"}]", "array"},
      {"broken", "{\"name\": \"x\"", "broken"},
      {"bom", "\xEF\xBB\xBF{\"name\": \"x\"}", "bom"},
      {"not-utf8", "{\"name\": \"\xff\"}", "not-utf8"},
  };
  for (const auto& c : cases) {
    dir.mkdir(fs::path("G/mods") / c.folder);
    if (c.mod_info) dir.write(fs::path("G/mods") / c.folder / "mod_info.json", c.mod_info);
  }
  // A folder sitting where the info file should be counts as having no usable file, so the mod is
  // still listed, under its folder name.
  dir.mkdir("G/mods/info-is-folder/mod_info.json");
  dir.write("G/mods/readme.txt", "x");
  dir.mkdir("elsewhere");
  dir.write("elsewhere/mod_info.json", "{\"name\": \"Linked\"}");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "G/mods/linked");

  auto names = scan_mod_names((dir.path() / "G").string());
  ASSERT_TRUE(names.has_value()) << names.error().message;
  // The whole map is compared, so this also proves that readme.txt and the linked folder add no
  // entry, even though the link's target has a valid name.
  ModNameMap expected{{"info-is-folder", "info-is-folder"}};
  for (const auto& c : cases) expected[c.folder] = c.display;
  EXPECT_EQ(*names, expected);
}

// Byte 0xFF cannot occur in UTF-8, so the key gets U+FFFD in its place. The info file must still
// be opened through the raw path: a path rebuilt from the key would name a folder that does not
// exist, and "Raw" would be lost.
TEST(ScanModNames, NonUtf8FolderNameTurnsLossyButItsFileIsRead) {
  ScratchDir dir;
  const std::string raw = "mod\xff";
  dir.write(fs::path("G/mods") / raw / "mod_info.json", "{\"name\": \"Raw\"}");
  dir.mkdir("G/mods/plain");
  const std::string game = (dir.path() / "G").string();

  auto names = scan_mod_names(game);
  ASSERT_TRUE(names.has_value()) << names.error().message;
  EXPECT_EQ(*names, (ModNameMap{{"mod\uFFFD", "Raw"}, {"plain", "plain"}}));

  // The hash uses the same lossy text as the map key, not the raw bytes.
  auto hash = compute_env_hash(game);
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(*hash, sha256_hex(game + "|mod\uFFFD|plain"));
}

// Two folders whose raw names differ in the last byte collapse into one lossy name. Code that
// located a source by its name would mix them up or find neither, so the test gives each folder
// its own display name and marker and checks that both come back.
TEST(InstallationSources, FoldersWhoseNamesAreNotUtf8AreEachReadThroughTheirOwnPath) {
  ScratchDir dir;
  for (const char* raw : {"mod\xff", "mod\xfe"}) {
    dir.write(fs::path("G/mods") / raw / "mod_info.json",
              std::string("{\"name\": \"") + (raw[3] == '\xff' ? "FF" : "FE") + "\"}");
    dir.write(fs::path("G/mods") / raw / "data/marker", raw);
  }
  dir.mkdir("G/voidfarer-core");
  auto inst = open_installation((dir.path() / "G").string());
  ASSERT_TRUE(inst.has_value()) << inst.error().message;
  std::vector<Source> sources = installation_sources(*inst);
  // The base game comes first, followed by one source per mod folder.
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].name, "vanilla");
  // Multisets, because the two names are equal as text and the test does not fix which comes
  // first. They also keep duplicates, so reading one folder twice would show as {"FE", "FE"}.
  std::multiset<std::string> displays, markers;
  for (size_t i = 1; i < sources.size(); ++i) {
    EXPECT_EQ(sources[i].name, "mod\uFFFD");  // the texts take the lossy form
    EXPECT_EQ(source_mod_dir(sources[i]), "");
    displays.insert(sources[i].display);
    auto marker = hullscope::common::read_file_bytes(sources[i].dir / "data/marker");
    markers.insert(marker ? *marker : "<unread>");
  }
  EXPECT_EQ(displays, (std::multiset<std::string>{"FE", "FF"}));
  EXPECT_EQ(markers, (std::multiset<std::string>{"mod\xfe", "mod\xff"}));
}

TEST(ScanModNames, SampleGame) {
  auto names = scan_mod_names(HULLSCOPE_SAMPLE_GAME);
  ASSERT_TRUE(names.has_value()) << names.error().message;
  EXPECT_EQ(*names,
            (ModNameMap{{"arclight-armory", "Arclight Armory"}, {"quiet-hulls", "quiet-hulls"}}));
  // The hash is built from folder names, not display names: "arclight-armory" goes in, not
  // "Arclight Armory".
  auto hash = compute_env_hash(HULLSCOPE_SAMPLE_GAME);
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(*hash, sha256_hex(std::string(HULLSCOPE_SAMPLE_GAME) + "|arclight-armory|quiet-hulls"));
}

// A folder one level off (the mods folder, the base game's own folder) or any other folder is
// named with what it lacks; the text keeps the folder as given.
TEST(CheckGameFolder, NamesTheFolderAndWhatItLacks) {
  ScratchDir dir;
  dir.mkdir("both/voidfarer-core");
  dir.mkdir("both/mods");
  dir.mkdir("base-only/voidfarer-core");
  // The name alone is not enough; mods has to be a folder, so base-only is reported as lacking it.
  dir.write("base-only/mods", "a file is no mods folder");
  dir.mkdir("mods-only/mods/some-mod");
  dir.mkdir("neither/data");
  dir.write("plain-file", "x");
  dir.mkdir("elsewhere/core");
  dir.mkdir("linked/mods");
  // A linked base folder is accepted here, whereas a linked mod folder is left out of the mod
  // listing.
  fs::create_directory_symlink(dir.path() / "elsewhere/core", dir.path() / "linked/voidfarer-core");
  // Since links are followed, one that leads nowhere is reported as a folder that does not exist,
  // not as one lacking its parts.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  const std::string root = dir.path().string();
  const struct {
    std::string game;
    const char* message;  // nullptr: a game folder
  } cases[] = {
      {root + "/both", nullptr},
      {root + "/both/", nullptr},
      {root + "/linked", nullptr},  // links are followed
      {root + "/base-only", "不是游戏目录（缺少 mods）："},
      {root + "/both/voidfarer-core", "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {root + "/mods-only", "不是游戏目录（缺少 voidfarer-core）："},
      {root + "/mods-only/mods", "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {root + "/neither/", "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {root + "/plain-file", "不是游戏目录（缺少 voidfarer-core 和 mods）："},
      {root + "/no-such", "游戏目录不存在："},
      {root + "/dangling", "游戏目录不存在："},
  };
  // Opening has to apply the same check as check_game_folder and pass its message on unchanged. On
  // success the installation keeps the path as given, so "/both/" retains its slash.
  for (const auto& c : cases) {
    auto shape = check_game_folder(c.game);
    auto inst = open_installation(c.game);
    if (!c.message) {
      EXPECT_TRUE(shape.has_value()) << c.game << ": " << shape.error().message;
      ASSERT_TRUE(inst.has_value()) << c.game << ": " << inst.error().message;
      EXPECT_EQ(inst->game_dir, c.game);
      continue;
    }
    ASSERT_FALSE(shape.has_value()) << c.game;
    EXPECT_EQ(shape.error().message, c.message + c.game);
    ASSERT_FALSE(inst.has_value()) << c.game;
    EXPECT_EQ(inst.error().message, c.message + c.game);
  }
}
