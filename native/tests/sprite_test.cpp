#include "commands/sprite.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace hullscope::commands;
namespace fs = std::filesystem;

namespace {

class SpriteLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("hullscope-sprite-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    game_ = root_ / "game";
    mod_ = root_ / "mod";
    fs::create_directories(game_ / "voidfarer-core" / "graphics");
    fs::create_directories(mod_ / "graphics");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string found(std::string_view sprite, std::string_view mod = "") {
    auto r = find_sprite_file(game_.native(), sprite, mod);
    return r ? r->native() : "error: " + r.error().message;
  }
  // The failure of a lookup in the core and game roots, and in the mod root when given.
  std::string missing(std::string_view sprite, std::string_view mod = "") const {
    std::string text = "error: 贴图文件不存在: " + std::string(sprite) + "（查找于 " +
                       (game_ / "voidfarer-core").native() + "、" + game_.native();
    if (!mod.empty()) text += "、" + std::string(mod);
    return text + "）";
  }

  fs::path root_, game_, mod_;
};

}  // namespace

TEST_F(SpriteLookup, CandidatesInOrder) {
  write(game_ / "voidfarer-core/graphics/both.png", "core");
  write(game_ / "graphics/both.png", "game");
  write(game_ / "graphics/game.png", "game");
  write(mod_ / "graphics/mod.png", "mod");
  write(mod_ / "graphics/both.png", "mod");

  EXPECT_EQ(found("graphics/both.png", mod_.native()),
            (game_ / "voidfarer-core/graphics/both.png").native());
  EXPECT_EQ(found("graphics/game.png", mod_.native()), (game_ / "graphics/game.png").native());
  EXPECT_EQ(found("graphics/mod.png", mod_.native()), (mod_ / "graphics/mod.png").native());
  // Without a mod folder the mod's sprite is not found, and the error names the roots tried.
  EXPECT_EQ(found("graphics/mod.png"), missing("graphics/mod.png"));
  EXPECT_EQ(found("graphics/none.png", mod_.native()), missing("graphics/none.png", mod_.native()));
  // Only the empty text is empty; a blank is looked up.
  EXPECT_EQ(found(""), "error: 贴图路径为空");
  EXPECT_EQ(found(" "), missing(" "));
  // A folder counts as found; reading it then fails.
  EXPECT_EQ(found("graphics"), (game_ / "voidfarer-core/graphics").native());
  // Links are followed; a broken link is missing.
  fs::create_symlink(game_ / "voidfarer-core/graphics/both.png", game_ / "graphics/link.png");
  fs::create_symlink(game_ / "nowhere.png", game_ / "graphics/broken.png");
  EXPECT_EQ(found("graphics/link.png"), (game_ / "graphics/link.png").native());
  EXPECT_EQ(found("graphics/broken.png"), missing("graphics/broken.png"));
}

TEST_F(SpriteLookup, FailureNamesThePathAndTheRootsAsJoined) {
  auto r = find_sprite_file(R"(D:\Games\Voidfarer)", "graphics/weapons/x.png", "m");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "贴图文件不存在: graphics/weapons/x.png（查找于 "
            "D:\\Games\\Voidfarer/voidfarer-core、D:\\Games\\Voidfarer、m）");
  // The left part already ending in a separator gets none added.
  r = find_sprite_file("/no/such/", "a.png", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "贴图文件不存在: a.png（查找于 /no/such/voidfarer-core、/no/such/）");
}

// Only when no root has the exact path: the roots again in order, each part under its exact
// name or else the byte-wise first existing entry equal to it ignoring ASCII case.
TEST_F(SpriteLookup, PartsMatchIgnoringCaseWhenNoRootHasTheExactPath) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under "core/", "game/" or "mod/"
    const char* sprite;
    const char* found;  // "" for none
  } cases[] = {
      {"a folder in another case",
       {"core/graphics/ARC/ships/chokmah/chokmah.png"},
       "graphics/arc/ships/chokmah/chokmah.png",
       "core/graphics/ARC/ships/chokmah/chokmah.png"},
      {"a file in another case",
       {"core/graphics/ships/Caelum.png"},
       "graphics/ships/caelum.png",
       "core/graphics/ships/Caelum.png"},
      {"the exact file beside a case variant",
       {"core/graphics/ships/Caelum.png", "core/graphics/ships/caelum.png"},
       "graphics/ships/caelum.png",
       "core/graphics/ships/caelum.png"},
      {"an exact path in a later root before a case variant in an earlier one",
       {"core/graphics/X.png", "mod/graphics/x.png"},
       "graphics/x.png",
       "mod/graphics/x.png"},
      {"case variants in root order",
       {"game/graphics/X.png", "mod/graphics/X.png"},
       "graphics/x.png",
       "game/graphics/X.png"},
      {"an exact part kept while a later one differs",
       {"core/graphics/Ships/a.png", "core/Graphics/ships/b.png", "core/graphics/ships/B.png"},
       "graphics/ships/b.png",
       "core/graphics/ships/B.png"},
      {"of several variants the byte-wise first",
       {"core/g/a.PNG", "core/g/A.png", "core/g/A.PNG"},
       "g/a.png",
       "core/g/A.PNG"},
      {"dot parts walked as written",
       {"core/graphics/ARC/x.png"},
       "graphics/arc/../arc/./X.png",
       "core/graphics/ARC/../ARC/./x.png"},
      {"no match in any case", {"core/graphics/ships/caelum.png"}, "graphics/ship/caelum.png", ""},
      {"letters outside ASCII are not folded", {"core/graphics/Ä.png"}, "graphics/ä.png", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path base = root_ / ("case" + std::to_string(n++));
    const fs::path game = base / "game", mod = base / "mod";
    auto under = [&](const std::string& tagged) {
      const size_t slash = tagged.find('/');
      const std::string tag = tagged.substr(0, slash), rest = tagged.substr(slash + 1);
      return (tag == "core" ? game / "voidfarer-core" : tag == "game" ? game : mod) / rest;
    };
    fs::create_directories(game / "voidfarer-core");
    fs::create_directories(mod);
    for (const auto& f : c.files) write(under(f), f);
    auto r = find_sprite_file(game.native(), c.sprite, mod.native());
    if (*c.found)
      EXPECT_EQ(r ? r->native() : r.error().message, under(c.found).native()) << c.what;
    else
      EXPECT_FALSE(r) << c.what << ": " << r->native();
  }

  // A link is followed, and a variant whose link is broken gives way to the next one.
  write(game_ / "voidfarer-core/real/a.png", "a");
  fs::create_directories(game_ / "voidfarer-core/graphics");
  fs::create_symlink(game_ / "voidfarer-core/real", game_ / "voidfarer-core/graphics/Linked");
  fs::create_symlink(game_ / "nowhere.png", game_ / "voidfarer-core/graphics/B.png");
  write(game_ / "voidfarer-core/graphics/b.PNG", "b");
  EXPECT_EQ(found("graphics/linked/A.png"),
            (game_ / "voidfarer-core/graphics/Linked/a.png").native());
  EXPECT_EQ(found("graphics/b.png"), (game_ / "voidfarer-core/graphics/b.PNG").native());
  // The mod root is looked into only when given.
  write(mod_ / "graphics/Mod.png", "mod");
  EXPECT_EQ(found("graphics/mod.png"), missing("graphics/mod.png"));
  EXPECT_EQ(found("graphics/mod.png", mod_.native()), (mod_ / "graphics/Mod.png").native());
}

TEST_F(SpriteLookup, NothingOutsideTheRootsIsRead) {
  write(root_ / "outside.png", "secret");
  write(game_ / "outside.png", "game");
  write(game_ / "graphics/inner.png", "game");
  const std::string abs = (root_ / "outside.png").native();
  // An absolute path would replace the root: refused like a missing file.
  EXPECT_EQ(found(abs), missing(abs));
  // From the core root "../outside.png" lands in the game folder, still above its root; in
  // no letter case is it looked up.
  EXPECT_EQ(found("../outside.png"), missing("../outside.png"));
  EXPECT_EQ(found("../OUTSIDE.png"), missing("../OUTSIDE.png"));
  EXPECT_EQ(found("graphics/../../outside.png", mod_.native()),
            missing("graphics/../../outside.png", mod_.native()));
  EXPECT_EQ(found(std::string("graphics/inner.png\0/../../../outside.png", 39)),
            missing(std::string("graphics/inner.png\0/../../../outside.png", 39)));
  // Climbing inside the root is fine.
  EXPECT_EQ(found("graphics/../graphics/./inner.png"),
            (game_ / "graphics/../graphics/./inner.png").native());
}

TEST_F(SpriteLookup, MediaTypeFollowsTheLowerCasedExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.png", "image/png"},     {"a.PNG", "image/png"},   {"a.jpg", "image/jpeg"},
      {"a.JPG", "image/jpeg"},    {"a.jpeg", "image/jpeg"}, {"a.JpEg", "image/jpeg"},
      {"a.webp", "image/webp"},   {"a.gif", "image/gif"},   {"a.bmp", "image/png"},
      {"noext", "image/png"},     {".gif", "image/png"},    {"file.", "image/png"},
      {"x.tar.GIF", "image/gif"}, {"..gif", "image/gif"},   {"dir.jpg/a", "image/png"},
      {"a.jp\xffg", "image/png"},
  };
  for (const auto& c : cases) EXPECT_EQ(sprite_media_type(c.name), c.type) << c.name;
}

TEST_F(SpriteLookup, DataUrls) {
  write(game_ / "empty.png", "");
  write(game_ / "zero.png", std::string(1, '\0'));
  write(game_ / "foobar.JPG", "foobar");
  write(game_ / "binary.webp", std::string("\xff\xfe\xfd\x00\x01", 5));
  auto url = [](const fs::path& p) {
    auto r = sprite_to_data_url(p);
    return r ? *r : "error: " + r.error().message;
  };
  EXPECT_EQ(url(game_ / "empty.png"), "data:image/png;base64,");
  EXPECT_EQ(url(game_ / "zero.png"), "data:image/png;base64,AA==");
  EXPECT_EQ(url(game_ / "foobar.JPG"), "data:image/jpeg;base64,Zm9vYmFy");
  EXPECT_EQ(url(game_ / "binary.webp"), "data:image/webp;base64,//79AAE=");
  EXPECT_EQ(url(game_ / "voidfarer-core"), "error: 读取贴图失败: Is a directory");
  EXPECT_EQ(url(game_ / "nothing.png"), "error: 读取贴图失败: No such file or directory");

  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  // Longer than one encoder slice: no line breaks, one padded text.
  std::string big(3u * 1024 * 1024 + 2, 'a');
  std::string enc = base64_encode(big);
  EXPECT_EQ(enc.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(enc.find('\n'), std::string::npos);
  EXPECT_EQ(enc.substr(enc.size() - 4), "YWE=");
}

TEST_F(SpriteLookup, OversizedAndSpecialFilesAreRefused) {
  const fs::path limit = game_ / "limit.png", over = game_ / "over.png";
  write(limit, "");
  write(over, "");
  fs::resize_file(limit, kMaxSpriteBytes);
  fs::resize_file(over, kMaxSpriteBytes + 1);
  auto ok = sprite_to_data_url(limit);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->size(),
            std::string("data:image/png;base64,").size() + (kMaxSpriteBytes + 2) / 3 * 4);
  auto big = sprite_to_data_url(over);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "读取贴图失败: 文件大小超过 16 MiB 上限");

  // A FIFO with no writer would block a plain open forever.
  const fs::path fifo = game_ / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = sprite_to_data_url(fifo);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message, "读取贴图失败: 不是普通文件");
}
