/*
 * Pins down which file a hull id resolves to and which values are taken from it. Each test lays
 * out a small game in a scratch folder, then looks ids up from the mod's hulls folder with the
 * base game as the fallback. A result holds the chosen file, the size and sprite, and a flat map
 * of the file's members as text; an empty file path means that nothing was found. Files have to be
 * written before the lookup that should see them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "scratch_dir.hpp"
#include "ship/hull_resolution.hpp"

using namespace hullscope;
using namespace hullscope::ship;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

namespace {

// A game folder with a base game and one mod; `base(...)` and `mod(...)` write hull files.
struct Game {
  ScratchDir dir;
  fs::path root() const { return dir.path(); }
  fs::path base_hulls() const { return dir.path() / "voidfarer-core/data/hulls"; }
  fs::path mod_hulls() const { return dir.path() / "mods/m/data/hulls"; }
  fs::path base(const std::string& file, const std::string& text) const {
    return dir.write("voidfarer-core/data/hulls/" + file, text);
  }
  // Writing the same name again replaces the file, which is how the tests change a mod between two
  // lookups.
  fs::path mod(const std::string& file, const std::string& text) const {
    return dir.write("mods/m/data/hulls/" + file, text);
  }
  // The log is captured even when the caller doesn't ask for it, which keeps expected "not found"
  // lines out of the test output.
  ResolvedHull resolve_mod(const std::string& id, std::string* out = nullptr) const {
    hullscope::testing_support::start_log_capture();
    // A fresh index each time: the tests rewrite files between lookups.
    common::FolderIndex folders;
    ResolvedHull h = resolve_ship_hull(folders, mod_hulls(), root(), id);
    std::string printed = hullscope::testing_support::end_log_capture();
    if (out) *out = printed;
    return h;
  }
};

// Holds a # comment, a // comment and trailing commas, none of which strict JSON allows, so each
// test that reads it also relies on the lenient parser.
constexpr const char* kBaseLancer = R"({
  # the game's own comment style
  "hullSize": "FRIGATE",
  "spriteName": "graphics/ships/lancer.png",
  "hitpoints": 1500, // trailing comma next
  "weaponSlots": [{"id": "WS1", "arc": 30.5},],
})";

}  // namespace

TEST(ShipHullResolution, HullFileFromSourceThenBaseGame) {
  Game g;
  auto base_file = g.base("lancer.ship", kBaseLancer);
  std::string out;
  ResolvedHull h = g.resolve_mod("lancer", &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(h.hull_size, "FRIGATE");
  EXPECT_EQ(h.sprite_path, "graphics/ships/lancer.png");
  EXPECT_EQ(h.file_path, base_file.string());
  // The flat map keeps values as text, the number 1500 as "1500". Nested members join their keys
  // with a dot and array positions stand in brackets, as in "weaponSlots[0].arc".
  EXPECT_EQ(h.raw_ship.at("hitpoints"), "1500");
  EXPECT_EQ(h.raw_ship.at("weaponSlots[0].arc"), "30.5");
  EXPECT_EQ(h.raw_ship.at("weaponSlots[0].id"), "WS1");

  // The mod's own file wins once it parses; while it does not, the base game's stands in.
  auto mod_file = g.mod("lancer.ship", R"({"hullSize": "DESTROYER", broken)");
  // A file that matches by name but doesn't parse is passed over and doesn't end the search.
  EXPECT_EQ(g.resolve_mod("lancer").file_path, base_file.string());
  // The sprite path accepts only a string, so the number 5 leaves it empty, while the flat map
  // still shows "5".
  g.mod("lancer.ship", R"({"hullSize": " DESTROYER", "spriteName": 5})");
  h = g.resolve_mod("lancer");
  EXPECT_EQ(h.file_path, mod_file.string());
  EXPECT_EQ(h.hull_size, " DESTROYER");  // as stored, never trimmed
  EXPECT_EQ(h.sprite_path, "");
  EXPECT_EQ(h.raw_ship.at("spriteName"), "5");
}

TEST(ShipHullResolution, SkinOverBaseHull) {
  Game g;
  g.base("lancer.ship", kBaseLancer);
  auto skin = g.mod("lancer_b.skin", R"({
    "baseHullId": "lancer",
    "hullSize": "  ",
    "spriteName": "graphics/m/lancer_b.png",
    "hitpoints": 1700,
  })");
  ResolvedHull h = g.resolve_mod("lancer_b");
  // The reported file is the skin, although most values may come from the base hull.
  EXPECT_EQ(h.file_path, skin.string());
  EXPECT_EQ(h.hull_size, "FRIGATE");  // a blank override keeps the base hull's size
  EXPECT_EQ(h.sprite_path, "graphics/m/lancer_b.png");
  EXPECT_EQ(h.raw_ship.at("hullSize"), "  ");  // the flattened skin is written last
  EXPECT_EQ(h.raw_ship.at("spriteName"), "graphics/m/lancer_b.png");
  EXPECT_EQ(h.raw_ship.at("hitpoints"), "1700");
  // Members that the skin doesn't mention are kept from the base hull.
  EXPECT_EQ(h.raw_ship.at("weaponSlots[0].id"), "WS1");
  EXPECT_EQ(h.raw_ship.at("baseHullId"), "lancer");

  // The other spelling of the base hull key works too when it is the only one present.
  g.mod("lancer_b.skin", R"({"baseHullID": "lancer", "hullSize": "CRUISER", "x": true})");
  h = g.resolve_mod("lancer_b");
  EXPECT_EQ(h.hull_size, "CRUISER");
  EXPECT_EQ(h.raw_ship.at("hullSize"), "CRUISER");
  EXPECT_EQ(h.raw_ship.at("x"), "true");

  // A size that is not a string counts as no override: the size stays FRIGATE from the base hull,
  // yet the flat map holds the skin's own "3".
  g.mod("lancer_b.skin", R"({"baseHullId": "lancer", "hullSize": 3})");
  h = g.resolve_mod("lancer_b");
  EXPECT_EQ(h.hull_size, "FRIGATE");
  EXPECT_EQ(h.raw_ship.at("hullSize"), "3");
}

TEST(ShipHullResolution, UnusableSkinsPassToTheNextCandidate) {
  // Each of these makes the skin unusable for a different reason. The path with four ".." steps
  // climbs from mods/m/data/hulls to the game folder and so points at a hull file that really
  // exists; it must still be refused, which shows that the id itself is checked and not just
  // whether a file is there.
  struct Case {
    const char* mod_skin;
  } cases[] = {
      {R"({"baseHullId": 7, "baseHullID": "lancer"})"},  // present but unusable: no fallback
      {R"({"baseHullId": ""})"},
      {R"({"baseHullId": "missing_hull"})"},
      {R"({"baseHullId": "../../../../voidfarer-core/data/hulls/lancer"})"},
      {R"(["baseHullId", "lancer"])"},
      {R"({"baseHullId": "lancer",)"},  // does not parse
  };
  for (const auto& c : cases) {
    // A new game for each case, or the base game's skin written further down would be found by the
    // next case's first lookup.
    Game g;
    g.base("lancer.ship", kBaseLancer);
    g.mod("skinned.skin", c.mod_skin);
    std::string out;
    EXPECT_EQ(g.resolve_mod("skinned", &out).file_path, "") << c.mod_skin;
    // The log is compared as a whole, so the unusable skin must add no line of its own.
    EXPECT_EQ(out, "[ship][resolve] .ship/.skin file not found: hull_id=skinned\n");

    // The base game's skin of the same id is the next candidate.
    auto base_skin =
        g.base("skinned.skin", R"({"baseHullId": "lancer", "hullSize": "CAPITAL_SHIP"})");
    ResolvedHull h = g.resolve_mod("skinned");
    EXPECT_EQ(h.file_path, base_skin.string()) << c.mod_skin;
    EXPECT_EQ(h.hull_size, "CAPITAL_SHIP");
  }
}

TEST(ShipHullResolution, NothingResolves) {
  Game g;
  // An array at the top level is still accepted as a hull file. It has no named members, so size
  // and sprite stay empty, and its positions become plain keys: "0" for the 1 and "1.a" for the 2.
  g.mod("plain.ship", "[1, {\"a\": 2}]");
  ResolvedHull h = g.resolve_mod("plain");
  EXPECT_EQ(h.hull_size, "");
  EXPECT_EQ(h.sprite_path, "");
  EXPECT_EQ((common::FlatJsonMap{{"0", "1"}, {"1.a", "2"}}), h.raw_ship);

  std::string out;
  h = g.resolve_mod("ghost", &out);
  EXPECT_EQ(out, "[ship][resolve] .ship/.skin file not found: hull_id=ghost\n");
  EXPECT_EQ(h.hull_size, "");
  EXPECT_EQ(h.file_path, "");
  EXPECT_TRUE(h.raw_ship.empty());
  EXPECT_FALSE(is_fighter_hull_size(h.hull_size));

  // Writing a file below "dir.ship" makes that name a folder.
  g.mod("dir.ship/x", "");  // a folder of that name cannot be read
  // The byte FF never occurs in valid UTF-8, so the file is rejected although its JSON structure
  // is fine.
  g.mod("invalid.ship", "{\"hullSize\": \"\xFF\"}");
  EXPECT_EQ(g.resolve_mod("dir").file_path, "");
  EXPECT_EQ(g.resolve_mod("invalid").file_path, "");
}

// Ids come from the tables; none may name a file outside the two hulls folders.
TEST(ShipHullResolution, IdsThatWouldLeaveTheHullsFolder) {
  Game g;
  // Both files exist and would parse, so a lookup that simply joined the id to a folder would find
  // them: "../outside" from the base game's hulls folder lands on this one.
  g.dir.write("voidfarer-core/data/outside.ship", R"({"hullSize": "FRIGATE"})");
  g.dir.write("mods/m/data/hulls/a\\b.ship", R"({"hullSize": "FRIGATE"})");
  // A backslash is an ordinary character in Linux file names, yet it is refused, as are two dots
  // inside a name. The explicit length 3 keeps the zero byte in the string, which would otherwise
  // end after "a".
  for (const std::string& id :
       std::vector<std::string>{"../outside", "../../../voidfarer-core/data/outside", "a\\b",
                                "x..y", std::string("a\0b", 3), "/abs"}) {
    std::string out;
    ResolvedHull h = g.resolve_mod(id, &out);
    EXPECT_EQ(h.file_path, "") << id;
    EXPECT_THAT(out, ::testing::StartsWith("[ship][resolve] .ship/.skin file not found")) << id;
  }
}

TEST(ShipHullResolution, FighterTest) {
  struct Case {
    const char* size;
    bool fighter;
  } cases[] = {{"FIGHTER", true},   {"fighter", true}, {"Fighter", true},  {" FIGHTER", false},
               {"FIGHTER ", false}, {"", false},       {"FRIGATE", false}, {"ﬁghter", true}};
  // Letter case is ignored but spaces are not trimmed. The last entry starts with the single
  // ligature character U+FB01, whose full Unicode upper case is the two letters FI; a comparison
  // that only folds ASCII letters would miss it.
  for (const auto& c : cases) EXPECT_EQ(is_fighter_hull_size(c.size), c.fighter) << c.size;
}

TEST(ShipHullResolution, NameMemberIsAParameter) {
  Game g;
  g.base("wasp.ship", R"({"hullName": "Wasp", "hullSize": "FIGHTER", "spriteName": "w.png"})");
  g.mod("wasp_b.skin", R"({"baseHullId": "wasp", "hullName": "Wasp B"})");
  common::FolderIndex folders;
  // The last argument names the member that ends up in name_value. The skin's own name replaces
  // the base hull's, while the sprite, which the skin leaves out, still comes from the base hull.
  auto m = find_hull(folders, g.mod_hulls(), g.root(), "wasp_b", "hullName");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->data.name_value, "Wasp B");
  EXPECT_EQ(m->data.sprite_name, "w.png");
  EXPECT_EQ(m->data.raw.at("hullName"), "Wasp B");
  EXPECT_EQ(m->file, g.mod_hulls() / "wasp_b.skin");
  // Reads one file directly, with no folder index and no search by id.
  auto f = read_hull_file(g.base_hulls() / "wasp.ship", "hullName");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name_value, "Wasp");
}

// Both endings by name in every folder, ".ship" first, and only then by the id inside;
// "skins" after each hulls folder.
TEST(ShipHullResolution, NamesBeforeIdsAndSkinsFolders) {
  // Its size differs from the FRIGATE of the base hull, so the size alone tells whether the skin
  // was applied.
  const std::string skin = R"({"baseHullId": "lancer", "hullSize": "CRUISER"})";
  // Each case offers competing files for the id "h", and the one expected shows which rule goes
  // first. For example, mod/h.skin loses to base/h.ship because hull files by name are tried in
  // both folders before skins. Only when no name fits do the ids inside count, hullId in hull
  // files and then skinHullId in skins.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // "base/…" or "mod/…"
    // Uses the same "mod/" and "base/" prefixes as the file list; empty means that nothing may be
    // found.
    std::string found;
    std::string size;
  } cases[] = {
      {"a case variant in the mod before the exact name in the base game",
       {{"mod/H.ship", R"({"hullSize": "DESTROYER"})"}, {"base/h.ship", kBaseLancer}},
       "mod/H.ship",
       "DESTROYER"},
      {"hull files of both folders before skins",
       {{"mod/h.skin", skin}, {"base/h.ship", kBaseLancer}},
       "base/h.ship",
       "FRIGATE"},
      {"skins by name before hull files by id",
       {{"mod/skins/h.skin", skin}, {"mod/other.ship", R"({"hullId": "h"})"}},
       "mod/skins/h.skin",
       "CRUISER"},
      {"the hulls folder before its skins",
       {{"mod/skins/h.skin", skin}, {"mod/h.skin", skin}},
       "mod/h.skin",
       "CRUISER"},
      {"the base game's skins", {{"base/skins/H.skin", skin}}, "base/skins/H.skin", "CRUISER"},
      {"hull files by id before skins by id",
       {{"mod/a.skin", R"({"baseHullId": "lancer", "skinHullId": "h"})"},
        {"base/b.ship", R"({"hullId": "h", "hullSize": "CAPITAL_SHIP"})"}},
       "base/b.ship",
       "CAPITAL_SHIP"},
      {"a skin by id",
       {{"mod/skins/a.skin", R"({"baseHullId": "lancer", "skinHullId": "h"})"}},
       "mod/skins/a.skin",
       "FRIGATE"},
      {"a skin over a base hull found by id",
       {{"mod/h.skin", R"({"baseHullId": "renamed"})"},
        {"base/old_name.ship", R"({"hullId": "renamed", "hullSize": "DESTROYER"})"}},
       "mod/h.skin",
       "DESTROYER"},
      {"an id that is no string is no id", {{"mod/a.ship", R"({"hullId": ["h"]})"}}, "", ""},
  };
  for (const auto& c : cases) {
    Game g;
    // Present in each case because the skins name it as their base hull; its own name never
    // matches "h".
    g.base("lancer.ship", kBaseLancer);
    for (const auto& [name, text] : c.files) {
      // The prefix picks the folder and is then cut off, 4 characters for "mod/" and 5 for
      // "base/", so "mod/skins/h.skin" is written as skins/h.skin in the mod's hulls folder.
      if (name.starts_with("mod/"))
        g.mod(name.substr(4), text);
      else
        g.base(name.substr(5), text);
    }
    ResolvedHull h = g.resolve_mod("h");
    // Stays empty when the case has neither prefix, which equals the file path of a failed lookup.
    std::string expect;
    if (c.found.starts_with("mod/")) expect = (g.mod_hulls() / c.found.substr(4)).string();
    if (c.found.starts_with("base/")) expect = (g.base_hulls() / c.found.substr(5)).string();
    EXPECT_EQ(h.file_path, expect) << c.what;
    EXPECT_EQ(h.hull_size, c.size) << c.what;
  }
}
