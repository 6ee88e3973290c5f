/*
 * Covers finding an item's file when its name does not match the wanted id exactly. The first two
 * tests drive the lookup directly, with tiny text files and two callbacks, one that reads a file's
 * id and one that decides whether the file is usable; they fix the search order and how much disk
 * work is done. The fixture tests then run whole load commands over a game whose files are
 * renamed, and check that weapons, ships and wings still resolve to the right files.
 */
#include "common/item_lookup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_call.hpp"
#include "common/files/fs.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"

using namespace hullscope::common;
using hullscope::testing_support::CommandEnv;
using hullscope::testing_support::ScratchDir;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Item files of the test's own: the text is the file's own id, and " refused" after it
// makes a file that the lookup reads but cannot use (as a hull file that does not parse).
std::optional<std::string> own_id(const fs::path& p) {
  auto text = read_text_file(p);
  if (!text || text->empty()) return std::nullopt;
  // Without a blank, find gives npos and substr returns the whole text; "x refused" gives "x".
  return text->substr(0, text->find(' '));
}

// A refused file still yields its id through own_id, so it matches the search and is turned down
// here. That is how the cases prove that the lookup moves on to the next candidate instead of
// stopping at the first match.
std::optional<fs::path> usable(const fs::path& p) {
  auto text = read_text_file(p);
  if (!text || text->ends_with(" refused")) return std::nullopt;
  return p;
}

}  // namespace

// Each case looks for "x" with the ending ".itm" in folder a, then b. In a folder the exact name
// goes before case variants, and names in both folders go before any id. So b/X.ITM wins over
// a/first.itm, although the first holds id "y" and the second holds "x". Byte order puts capitals
// first, so X.ITM precedes X.itm and x.Itm.
TEST(ItemLookup, NamesInEveryFolderBeforeIds) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // "a/<name>" or "b/<name>", text
    std::string found;                                       // "" for none
  } cases[] = {
      {"the exact name", {{"a/x.itm", "x"}, {"a/X.itm", "x"}}, "a/x.itm"},
      {"a case variant of the first folder before the exact name of the second",
       {{"a/X.itm", "other"}, {"b/x.itm", "x"}},
       "a/X.itm"},
      {"of several case variants the byte-wise first",
       {{"a/x.Itm", "x"}, {"a/X.itm", "x"}, {"a/X.ITM", "x"}},
       "a/X.ITM"},
      {"an exact name that cannot be used gives way to a case variant",
       {{"a/x.itm", "x refused"}, {"a/X.itm", "x"}},
       "a/X.itm"},
      {"ids only after the names of every folder",
       {{"a/first.itm", "x"}, {"b/X.ITM", "y"}},
       "b/X.ITM"},
      {"ids in folder order, then byte order of the names",
       {{"a/m.itm", "x"}, {"a/b.itm", "x"}, {"b/a.itm", "x"}},
       "a/b.itm"},
      {"an id file that cannot be used gives way to the next",
       {{"a/b.itm", "x refused"}, {"a/c.itm", "x"}},
       "a/c.itm"},
      {"ids are matched exactly; the ending in any case",
       {{"a/b.itm", "X"}, {"b/c.ITM", "x"}},
       "b/c.ITM"},
      {"a name with another ending is no item file", {{"a/x.itm.bak", "x"}}, ""},
      {"nothing", {{"a/y.itm", "y"}}, ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const fs::path dirs[] = {dir.path() / "a", dir.path() / "b"};
    // A new index per case, because an index keeps the folder listings it has made.
    FolderIndex index;
    auto found = find_item_file(index, dirs, "x", ".itm", own_id, usable);
    EXPECT_EQ(found.value_or(fs::path()), c.found.empty() ? fs::path() : dir.path() / c.found)
        << c.what;
  }
}

// A source whose names all match lists nothing and reads no id; a folder is listed once
// and its ids read once, however many lookups need them.
TEST(ItemLookup, FoldersListedAndIdsReadOnlyWhenNeededAndOnce) {
  ScratchDir dir;
  const fs::path dirs[] = {dir.path()};
  dir.write("a.itm", "a");
  dir.write("b.itm", "b");
  size_t reads = 0;
  // Counts calls of the id reader, so the test can see when ids are read and not just which file
  // is found.
  ItemIdReader counted = [&](const fs::path& p) {
    ++reads;
    return own_id(p);
  };
  FolderIndex index;
  EXPECT_TRUE(find_item_file(index, dirs, "a", ".itm", counted, usable));
  EXPECT_TRUE(find_item_file(index, dirs, "b", ".itm", counted, usable));
  // Both exact names were found without reading a single id.
  EXPECT_EQ(reads, 0u);

  // Written after those lookups, yet found: nothing was listed before.
  dir.write("C.itm", "c");
  dir.write("renamed.itm", "d");
  // "c" has no exact file but C.itm is a case variant, so the listing is enough. "d" matches no
  // name and forces the ids to be read: a, b, C and renamed make four.
  EXPECT_EQ(find_item_file(index, dirs, "c", ".itm", counted, usable), dir.path() / "C.itm");
  EXPECT_EQ(find_item_file(index, dirs, "d", ".itm", counted, usable), dir.path() / "renamed.itm");
  EXPECT_EQ(reads, 4u);
  // A miss has to go through every id, yet the count stays at four because the ids are remembered.
  EXPECT_FALSE(find_item_file(index, dirs, "e", ".itm", counted, usable));
  EXPECT_EQ(reads, 4u);

  // The listing and the ids stand for the rest of the load.
  dir.write("e.itm", "e");
  dir.write("F.itm", "f");
  // The exact name is tried on disk and so is found although the listing is older than the file.
  // F.itm could be matched to "f" through the listing alone, which does not know it, so that
  // lookup fails. Files added during a load must not be expected to appear.
  EXPECT_EQ(find_item_file(index, dirs, "e", ".itm", counted, usable), dir.path() / "e.itm");
  EXPECT_FALSE(find_item_file(index, dirs, "f", ".itm", counted, usable));
}

namespace {

const std::string kRenamed = std::string(HULLSCOPE_FIXTURES) + "/renamed_items";
const std::string kBase = kRenamed + "/voidfarer-core/data";

// Runs a folder load against the renamed-items game and hands back the chosen list with the
// captured log, so a test can check both the entries and what was reported as skipped.
class RenamedItems : public CommandEnv {
 protected:
  // The list of a folder load and what it printed.
  std::pair<nlohmann::json, std::string> load(std::string_view command, const char* list) {
    hullscope::testing_support::start_log_capture();
    // The path is pasted into the JSON text without escaping, so it must hold no quotes or
    // backslashes.
    auto f = call(command, R"({"args":{"gameDir":")" + kRenamed + R"("}})");
    std::string out = hullscope::testing_support::end_log_capture();
    EXPECT_TRUE(f.reply.ok) << f.reply.body;
    // With exceptions turned off, a bad reply parses to a discarded value. The caller then gets an
    // empty array and its size check fails, instead of the test ending in an exception.
    auto doc = nlohmann::json::parse(f.reply.body, nullptr, false);
    return {doc.is_object() ? doc[list] : nlohmann::json::array(), out};
  }
  // The pointer leads into the list passed in, so that list must outlive it; null means no entry
  // has the id. Entries are const, so indexing does not add absent keys: every entry must hold the
  // record and its "id".
  static const nlohmann::json* item(const nlohmann::json& list, const char* record,
                                    const std::string& id) {
    for (const auto& e : list)
      if (e[record]["id"] == id) return &e[record];
    return nullptr;
  }
};

}  // namespace

TEST_F(RenamedItems, WeaponsFoundByCaseAndById) {
  auto [weapons, out] = load("load_from_dir", "weapons");
  struct Case {
    std::string id, file, size;
  } cases[] = {
      {"x_tacticlaser", "x_taclaser.wpn", "SMALL"},
      {"pulse_gun", "PULSE_GUN.wpn", "MEDIUM"},
      {"duel", "duel.wpn", "SMALL"},  // the exact name beats a file that says it is "duel"
  };
  // The exact count matters as much as the entries: "ghost" has no usable file and must not show
  // up in the list, only in the log line checked at the end.
  ASSERT_EQ(weapons.size(), std::size(cases));
  for (const auto& c : cases) {
    const auto* w = item(weapons, "weapon", c.id);
    ASSERT_TRUE(w) << c.id;
    EXPECT_EQ((*w)["file_path"], kBase + "/weapons/" + c.file) << c.id;
    EXPECT_EQ((*w)["slot_size"], c.size) << c.id;
    // The id inside the file equals the wanted one even where the file name differs, as with
    // x_tacticlaser in x_taclaser.wpn.
    EXPECT_EQ((*w)["raw_wpn"]["id"], c.id) << c.id;
  }
  EXPECT_THAT(out, HasSubstr("[scan][skip] 本目录 1 条缺少 .wpn 或缺字段（type/size）：ghost\n"));
}

TEST_F(RenamedItems, ShipsWithTheirHullFilesAndNoFighters) {
  auto [ships, out] = load("load_ships_from_dir", "ships");
  struct Case {
    std::string id, file, size, sprite;
  } cases[] = {
      {"X_aeternum", "X_Aeternum.ship", "CRUISER", "graphics/ships/aeternum.png"},
      {"x_boss_bloat", "x_boss_blood.ship", "CAPITAL_SHIP", "graphics/ships/bloat.png"},
      {"anchor", "anchor.ship", "DESTROYER", "graphics/ships/anchor.png"},
      {"sentinel", "skins/sentinel.skin", "DESTROYER", "graphics/ships/sentinel.png"},
      // A mod's row whose hull the base game has under another name.
      {"x_relic", "relic_old.ship", "FRIGATE", "graphics/ships/relic.png"},
  };
  ASSERT_EQ(ships.size(), std::size(cases)) << ships.dump();  // both fighter hulls left out
  // Each entry must name the file that was really found, under its own spelling, and take its size
  // and sprite along. For "sentinel" that file is a skin, not a hull file.
  for (const auto& c : cases) {
    const auto* s = item(ships, "ship", c.id);
    ASSERT_TRUE(s) << c.id;
    EXPECT_EQ((*s)["file_path"], kBase + "/hulls/" + c.file) << c.id;
    EXPECT_EQ((*s)["hull_size"], c.size) << c.id;
    EXPECT_EQ((*s)["sprite_path"], c.sprite) << c.id;
  }
  // The source follows the row, not the hull file: x_relic belongs to the mod although its
  // file_path lies in the base game.
  EXPECT_EQ((*item(ships, "ship", "x_relic"))["source"], "relic-yard");
  EXPECT_EQ((*item(ships, "ship", "sentinel"))["raw_ship"]["skinHullId"], "sentinel");
  EXPECT_THAT(out, ::testing::Not(HasSubstr("not found")));
}

// A wing needs two lookups in a row, first its variant and then the hull. file_path names the
// variant file, while hull_id and raw_ship describe the hull, so a failure in either step shows up
// in a different field. For echo_wing the variant is x_Escort_CN.variant and the hull is
// x_echo_wing.
TEST_F(RenamedItems, WingsWithTheirVariantAndHull) {
  auto [wings, out] = load("load_fighters_from_dir", "fighters");
  struct Case {
    std::string id, variant_file, hull_id, name, sprite;
  } cases[] = {
      {"echo_wing", "x_Escort_CN.variant", "x_echo_wing", "Echo", "graphics/fighters/echo.png"},
      {"wasp_wing", "wasp_std.variant", "wasp_hull", "Wasp", "graphics/fighters/wasp.png"},
  };
  ASSERT_EQ(wings.size(), std::size(cases));
  for (const auto& c : cases) {
    const auto* f = item(wings, "fighter", c.id);
    ASSERT_TRUE(f) << c.id;
    EXPECT_EQ((*f)["file_path"], kBase + "/variants/fighters/" + c.variant_file) << c.id;
    EXPECT_EQ((*f)["hull_id"], c.hull_id) << c.id;
    EXPECT_EQ((*f)["name"], c.name) << c.id;
    EXPECT_EQ((*f)["sprite_path"], c.sprite) << c.id;
    EXPECT_EQ((*f)["raw_ship"]["hullSize"], "FIGHTER") << c.id;
  }
}
