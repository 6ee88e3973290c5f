/*
 * Checks how a wing's variant id leads to a hull id, a variant file and the hull data, using small
 * game trees in a scratch directory. Game lays out a base-game and a mod data folder. The files
 * are put in place before the first search, since a FolderIndex and a VariantFiles carry listings
 * from one search to the next. Two tests settle which file wins when several could answer to an
 * id; the one between them follows ids through the retry in the base game to the .ship or .skin
 * data and the log.
 */
#include <gtest/gtest.h>

#include "fighter/variants.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"

using namespace hullscope::fighter;
using hullscope::common::FolderIndex;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Both data folders hang under one game root, because resolve_wing_hull gets that root besides the
// mod's own folders and finds the base game from it.
struct Game {
  ScratchDir dir;
  fs::path game() const { return dir.path() / "game"; }
  fs::path base() const { return game() / "voidfarer-core/data"; }
  fs::path mod() const { return game() / "mods/m/data"; }
  void put(const fs::path& p, const std::string& text) const {
    dir.write(fs::relative(p, dir.path()), text);
  }
  static std::string variant(const std::string& hull) { return "{\"hullId\": \"" + hull + "\"}"; }
  // Passes just variants/fighters and hulls; the search itself reaches the sibling folders and the
  // variants folder above them.
  VariantHullId find(const fs::path& data, const std::string& id, FolderIndex& l,
                     VariantFiles& files) const {
    return find_variant_hull_id(l, files, data / "variants/fighters", data / "hulls", id);
  }
};

}  // namespace

// Precedence shows where one id sits in two folders: variants/fighters beats hulls and the
// variants folder itself, and another subfolder of variants beats that folder too.
TEST(VariantSearch, CandidateFoldersInOrder) {
  Game g;
  const fs::path d = g.base();
  g.put(d / "variants/fighters/both.variant", Game::variant("from_fighters"));
  g.put(d / "hulls/both.variant", Game::variant("from_hulls"));
  g.put(d / "hulls/hulls_only.variant", Game::variant("h"));
  g.put(d / "variants/other/sibling.variant", Game::variant("s"));
  g.put(d / "variants/parent.variant", Game::variant("p"));
  g.put(d / "variants/other/sub_and_parent.variant", Game::variant("from_other"));
  g.put(d / "variants/sub_and_parent.variant", Game::variant("from_parent"));
  g.put(d / "variants/fighters/fighters_and_parent.variant", Game::variant("from_fighters"));
  g.put(d / "variants/fighters_and_parent.variant", Game::variant("from_parent"));
  g.put(d / "variants/empty_in_parent.variant", R"({"hullId": ""})");
  // Two levels below variants is out of reach: the search goes one subfolder deep.
  g.put(d / "variants/other/deep/deep.variant", Game::variant("d"));
  // A candidate without a usable hullId does not end the search. The empty text here and the
  // number in hulls are passed over, and the file in variants/other answers.
  g.put(d / "variants/fighters/skip.variant", R"({"hullId": ""})");
  g.put(d / "hulls/skip.variant", R"({"hullId": 5})");
  g.put(d / "variants/other/skip.variant", Game::variant("third"));
  g.put(d / "variants/fighters/lenient.variant",
        "# c\n{\n  \"hullId\": \"ok\", // c\n  \"weapons\": [1, 2,],\n}\n");
  g.put(d / "variants/fighters/nested.variant", R"({"x": {"hullId": "no"}})");
  // Ids that would step out of the variants folders name nothing.
  g.put(d / "variants/x.variant", Game::variant("outside"));
  // These files do exist where a/b and a\b would point, so the empty result shows that the id was
  // refused, not that a file was absent.
  g.put(d / "variants/fighters/a/b.variant", Game::variant("inside_a"));
  g.put(d / "variants/fighters/a\\b.variant", Game::variant("backslash"));
  fs::create_directories(g.dir.path() / "elsewhere");
  g.put(g.dir.path() / "elsewhere/linked.variant", Game::variant("l"));
  // A linked folder counts as a subfolder of variants, and the reported path runs through the
  // link, not its target.
  fs::create_directory_symlink(g.dir.path() / "elsewhere", d / "variants/link");

  struct Case {
    const char* id;
    const char* hull;
    fs::path file;
  } cases[] = {
      {"both", "from_fighters", d / "variants/fighters/both.variant"},
      {"hulls_only", "h", d / "hulls/hulls_only.variant"},
      {"sibling", "s", d / "variants/other/sibling.variant"},
      {"parent", "p", d / "variants/parent.variant"},
      {"sub_and_parent", "from_other", d / "variants/other/sub_and_parent.variant"},
      {"fighters_and_parent", "from_fighters", d / "variants/fighters/fighters_and_parent.variant"},
      {"empty_in_parent", "", {}},
      {"deep", "", {}},
      {"skip", "third", d / "variants/other/skip.variant"},
      {"lenient", "ok", d / "variants/fighters/lenient.variant"},
      {"nested", "", {}},
      {"linked", "l", d / "variants/link/linked.variant"},
      {"", "", {}},
      {"../x", "", {}},
      {"a/b", "", {}},
      {"a\\b", "", {}},
      {"missing", "", {}},
  };
  // Each search on its own, and all of them on the listings of one load.
  FolderIndex shared;
  VariantFiles shared_files;
  for (const auto& c : cases) {
    FolderIndex fresh;
    VariantFiles fresh_files;
    // Searches on fresh and on shared listings, so a wrong entry left behind by an earlier id
    // would show in the shared run alone.
    for (auto [l, files] : {std::pair{&fresh, &fresh_files}, std::pair{&shared, &shared_files}}) {
      VariantHullId got = g.find(d, c.id, *l, *files);
      EXPECT_EQ(got.hull_id, c.hull) << c.id;
      EXPECT_EQ(got.variant_path, c.file.native()) << c.id;
    }
  }
}

// resolve_wing_hull tries the mod's folders for the variant, then the base game's, and then reads
// the hull. The hull lookup starts in the mod again, even when the variant came from the base
// game.
TEST(WingHullResolution, RetryInTheBaseGameAndTheHullName) {
  Game g;
  g.put(g.base() / "variants/fighters/shared.variant", Game::variant("shared_hull"));
  g.put(g.base() / "variants/support/far.variant", Game::variant("base_only"));
  g.put(g.base() / "hulls/shared_hull.ship", R"({"hullName": "Base", "spriteName": "b.png"})");
  g.put(g.mod() / "hulls/shared_hull.ship",
        R"({"hullName": "Mod", "spriteName": "m.png", "hp": 1})");
  g.put(g.base() / "hulls/base_only.ship", R"({"hullName": 7, "hitpoints": 300})");
  g.put(g.mod() / "variants/fighters/lost.variant", Game::variant("no_such_hull"));
  // The base hull of this skin lies in the base game, so its data is gathered across both trees.
  g.put(g.mod() / "hulls/skinned.skin",
        R"({"baseHullId": "base_only", "hullName": "  ", "spriteName": "s.png"})");
  g.put(g.mod() / "variants/fighters/skin.variant", Game::variant("skinned"));

  // Only in a variants folder itself: the mod's own, or the base game's found by the retry.
  g.put(g.mod() / "variants/own.variant", Game::variant("shared_hull"));
  g.put(g.base() / "variants/own.variant", Game::variant("base_only"));
  g.put(g.base() / "variants/base_itself.variant", Game::variant("base_only"));
  // Bare words in a variant and a skin.
  g.put(g.mod() / "variants/bare.variant",
        "{\n  hullId: bare_skin,\n  \"hullMods\": [no_weapon_flux, autorepair,],\n}\n");
  g.put(g.mod() / "hulls/bare_skin.skin",
        "{baseHullId: base_only, hullName: Bare Skin  , \"textureType\":ROUGH, # c\n}");

  FolderIndex listings;
  VariantFiles files;
  // Captures the log per call, so a message can be pinned to one id; the next call overwrites out.
  auto resolve = [&](const std::string& id, std::string* out) {
    hullscope::testing_support::start_log_capture();
    WingHull h = resolve_wing_hull(listings, files, g.mod() / "hulls",
                                   g.mod() / "variants/fighters", g.game(), id);
    *out = hullscope::testing_support::end_log_capture();
    return h;
  };
  std::string out;
  WingHull shared = resolve("shared", &out);
  EXPECT_EQ(shared.hull_id, "shared_hull");
  EXPECT_EQ(shared.variant_path, (g.base() / "variants/fighters/shared.variant").native());
  EXPECT_EQ(shared.hull_name, "Mod");  // the mod's hulls folder comes first
  EXPECT_EQ(shared.sprite_path, "m.png");
  EXPECT_EQ(shared.raw_ship.at("hp"), "1");
  EXPECT_EQ(out, "");

  WingHull far = resolve("far", &out);
  EXPECT_EQ(far.variant_path, (g.base() / "variants/support/far.variant").native());
  EXPECT_EQ(far.hull_name, "");  // a number is no name
  EXPECT_EQ(far.raw_ship.at("hullName"), "7");

  WingHull skin = resolve("skin", &out);
  EXPECT_EQ(skin.hull_name, "");                  // blanks keep the base hull's (none here) ...
  EXPECT_EQ(skin.raw_ship.at("hullName"), "  ");  // ... while the skin's entries come last
  // Inherited from base_only.ship, since the skin has no hitpoints of its own.
  EXPECT_EQ(skin.raw_ship.at("hitpoints"), "300");
  EXPECT_EQ(skin.sprite_path, "s.png");

  // A variant whose hull is missing keeps its hull id and path; the ship data stays empty and one
  // line is logged.
  WingHull lost = resolve("lost", &out);
  EXPECT_EQ(lost.hull_id, "no_such_hull");
  EXPECT_EQ(lost.variant_path, (g.mod() / "variants/fighters/lost.variant").native());
  EXPECT_TRUE(lost.raw_ship.empty());
  EXPECT_EQ(out, "[fighter][resolve_ship] .ship/.skin file not found: hull_id=no_such_hull\n");

  WingHull own = resolve("own", &out);
  EXPECT_EQ(own.variant_path, (g.mod() / "variants/own.variant").native());
  EXPECT_EQ(own.hull_name, "Mod");
  WingHull base_itself = resolve("base_itself", &out);
  EXPECT_EQ(base_itself.hull_id, "base_only");
  EXPECT_EQ(base_itself.variant_path, (g.base() / "variants/base_itself.variant").native());

  // Unquoted words are read as text up to the comma. The blank inside Bare Skin is kept and those
  // around it are dropped.
  WingHull bare = resolve("bare", &out);
  EXPECT_EQ(bare.hull_id, "bare_skin");
  EXPECT_EQ(bare.variant_path, (g.mod() / "variants/bare.variant").native());
  EXPECT_EQ(bare.hull_name, "Bare Skin");
  EXPECT_EQ(bare.raw_ship.at("textureType"), "ROUGH");
  EXPECT_EQ(bare.raw_ship.at("baseHullId"), "base_only");
  EXPECT_EQ(bare.raw_ship.at("hitpoints"), "300");
  EXPECT_EQ(out, "");

  // Unlike a missing hull, an id without a variant file is no reason for a log line.
  for (const char* id : {"", "nothing_anywhere"}) {
    WingHull none = resolve(id, &out);
    EXPECT_EQ(none.hull_id, "") << id;
    EXPECT_EQ(none.variant_path, "") << id;
    EXPECT_EQ(out, "") << id;
  }
}

// Every candidate folder by name (letter case aside) before any file by its "variantId";
// the base game's retry looks the same way.
TEST(VariantSearch, ByNameThenByVariantId) {
  Game g;
  const fs::path d = g.mod();
  auto variant = [](const std::string& id, const std::string& hull) {
    return "{\"variantId\": \"" + id + "\", \"hullId\": \"" + hull + "\"}";
  };
  // The folder decides before the spelling: this file wins over the exact lower-case name in
  // variants/other.
  g.put(d / "variants/fighters/CASED_STD.variant", Game::variant("from_fighters"));
  g.put(d / "variants/other/cased_std.variant", Game::variant("from_other"));
  g.put(d / "hulls/apart.variant", variant("named_std", "by_id"));
  g.put(d / "variants/other/Named_Std.variant", Game::variant("by_name"));
  g.put(d / "variants/other/b.variant", variant("order_std", "b"));
  // Folder order also rules among files with the same variantId, so z in variants/fighters comes
  // before a and b in variants/other.
  g.put(d / "variants/fighters/z.variant", variant("order_std", "z"));
  g.put(d / "variants/other/a.variant", variant("order_std", "a"));
  // Matches the id but names no hull, so the search moves on to spare.
  g.put(d / "variants/fighters/a_unused.variant", variant("no_hull_std", ""));
  g.put(d / "variants/fighters/spare.variant", variant("no_hull_std", "second"));
  // The base game's exact name comes before a mod's own file found by its id, which is
  // still found for an id no folder names.
  g.put(d / "variants/fighters/mine.variant", variant("shared_std", "mod_hull"));
  g.put(d / "variants/fighters/mine_only.variant", variant("mod_only_std", "mod_only"));
  g.put(g.base() / "variants/fighters/mod_only_copy.variant", variant("mod_only_std", "base"));
  g.put(g.base() / "variants/fighters/shared_std.variant", Game::variant("base_hull"));
  g.put(g.base() / "variants/fighters/base_copy.variant", variant("base_only_std", "base_only"));

  // Together the cases give the full order: mod by file name, base game by file name, mod by
  // variantId, base game by variantId. For shared_std the base game's file name beats the mod's
  // matching variantId; for mod_only_std both match by variantId and the mod wins.
  struct Case {
    const char* id;
    const char* hull;
    fs::path file;
  } cases[] = {
      {"cased_std", "from_fighters", d / "variants/fighters/CASED_STD.variant"},
      {"named_std", "by_name", d / "variants/other/Named_Std.variant"},
      {"order_std", "z", d / "variants/fighters/z.variant"},
      {"no_hull_std", "second", d / "variants/fighters/spare.variant"},
      {"shared_std", "base_hull", g.base() / "variants/fighters/shared_std.variant"},
      {"mod_only_std", "mod_only", d / "variants/fighters/mine_only.variant"},
      {"base_only_std", "base_only", g.base() / "variants/fighters/base_copy.variant"},
  };
  FolderIndex listings;
  VariantFiles files;
  for (const auto& c : cases) {
    hullscope::testing_support::start_log_capture();  // the hulls are not there
    // Goes through resolve_wing_hull because the search for one data folder gets no game root and
    // so cannot retry in the base game.
    WingHull h =
        resolve_wing_hull(listings, files, d / "hulls", d / "variants/fighters", g.game(), c.id);
    hullscope::testing_support::end_log_capture();
    EXPECT_EQ(h.hull_id, c.hull) << c.id;
    EXPECT_EQ(h.variant_path, c.file.native()) << c.id;
  }
}
