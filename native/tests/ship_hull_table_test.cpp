/*
 * Checks how a ship table in CSV form turns into Ship records: which rows count, how headers and
 * number cells are read, and what the hull and skin files beside the table add. The tests share a
 * fixture that writes files into a scratch directory and calls load_ship_source on it with the log
 * captured. A test has to write its hull files before it reads the table, because a read works on
 * the folder as it stands at that moment. The last test runs the same loader over the sample game
 * and also checks what was printed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/tables/csv.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"
#include "ship/hull_table.hpp"

using namespace hullscope;
using namespace hullscope::ship;
using hullscope::testing_support::ScratchDir;
namespace fs = std::filesystem;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Each Table owns its scratch directory, so no files leak from one test into another. Within a
// test a new ship_data.csv takes the place of the last one while hull files stay, which is why the
// case loops can call read again and again on one Table.
struct Table {
  ScratchDir dir;
  fs::path hulls() const { return dir.path() / "voidfarer-core/data/hulls"; }
  void write(const std::string& file, const std::string& text) const {
    dir.write("voidfarer-core/data/hulls/" + file, text);
  }
  // The base game's ships read from a table of `text`; the resolver's lines dropped.
  common::Result<std::vector<Ship>> read(const std::string& text) const {
    write("ship_data.csv", text);
    return read_existing();
  }
  // Reads what is on disk without touching it, so a test can leave the table out or put something
  // else in its place. The FolderIndex is new on each call, so nothing it holds carries over from
  // one read to the next.
  common::Result<std::vector<Ship>> read_existing() const {
    hullscope::testing_support::start_log_capture();
    hullscope::common::FolderIndex folders;
    auto ships = load_ship_source(folders, hulls(), dir.path(), "vanilla", "原版", "");
    hullscope::testing_support::end_log_capture();
    return ships;
  }
  std::vector<std::string> ids(const std::string& text) const {
    auto ships = read(text);
    // A failed load is reported here and then gives an empty list, so the caller's comparison
    // still runs and names the case. The message is evaluated only on failure, when there is an
    // error to ask for.
    EXPECT_TRUE(ships) << ships.error().message;
    std::vector<std::string> out;
    if (ships)
      for (const auto& s : *ships) out.push_back(s.id);
    return out;
  }
};

using Ids = std::vector<std::string>;

}  // namespace

TEST(ShipHullTable, RowsAndComments) {
  Table t;
  // A "#" drops a line only as its first character: "  # kept" is data, and its id is trimmed.
  // Rows with a blank or absent id are skipped: under "name,id", "B,  " and "C" go, while
  // "D,b,extra,cells" gives "b" and its surplus cells are ignored. A repeated id gives two ships.
  // A byte order mark is removed from the header, but it keeps a "#" behind it from marking a
  // comment; the header is then "#id" or "#note", no id column exists, and no row counts.
  struct Case {
    const char* text;
    Ids ids;
  } cases[] = {
      {"", {}},
      {"#a\n#b\n", {}},
      {"id,name\n", {}},
      {"id,name\n#x,comment\na,A\n  # kept,B\n", {"a", "# kept"}},
      {"id,name\r\na,A\r\nb,B\r\n", {"a", "b"}},
      {"name,id\nA,a\n\n\nB,  \nC\nD,b,extra,cells\n", {"a", "b"}},
      {"id,name\na,1\na,2\n", {"a", "a"}},
      {"\xEF\xBB\xBFid,name\na,A\n", {"a"}},
      {"\xEF\xBB\xBF#id\na\n", {}},  // the "#" line stays and becomes the header row
      {"\xEF\xBB\xBF#note\nid\na\n", {}},
      {"id,name\na,\"x\n#inside a quoted cell\n\"\nb,B\n", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(t.ids(c.text), c.ids) << c.text;
}

TEST(ShipHullTable, FieldsFromTheLookupRow) {
  Table t;
  // Headers are matched trimmed and in lower case, so " ID " and "MAX FLUX" are found. The row
  // also holds a cell under an empty header and two columns that both read as "name", to show what
  // the lookup and the raw row make of each.
  auto ships = t.read(
      " ID ,Name, Hitpoints ,Armor Rating,MAX FLUX,max speed,Shield Type,shield arc,Fleet Pts,"
      "Designation,Tech/Mfg,,name\n"
      "lancer,First, 1500 ,+5,1e3,.5,FRONT,1,2,Escort,Core,hidden,Second\n");
  ASSERT_TRUE(ships) << ships.error().message;
  ASSERT_EQ(ships->size(), 1u);
  const Ship& s = (*ships)[0];
  EXPECT_EQ(s.id, "lancer");
  EXPECT_EQ(s.name, "Second");  // the later of two headers equal in lower case wins
  EXPECT_EQ(s.hitpoints, 1500.0f);
  EXPECT_EQ(s.armor_rating, 5.0f);
  EXPECT_EQ(s.max_flux, 1000.0f);
  EXPECT_EQ(s.max_speed, 0.5f);
  EXPECT_EQ(s.shield_type, "FRONT");
  EXPECT_EQ(s.designation, "Escort");
  EXPECT_EQ(s.tech_mfg, "Core");
  EXPECT_EQ(s.source, "vanilla");
  EXPECT_EQ(s.source_display, "原版");
  EXPECT_EQ(s.csv_path, (t.hulls() / "ship_data.csv").string());
  // The raw row keeps each header's own case, only trimmed, so "Name" and "name" remain two
  // entries although the lookup merges them. Cells stay as text, "+5" and not 5, and "hidden" is
  // gone because its header is empty. Comparing the whole row also catches an entry that should
  // not be there.
  EXPECT_EQ((common::CsvRow{{"ID", "lancer"},
                            {"Name", "First"},
                            {"Hitpoints", "1500"},
                            {"Armor Rating", "+5"},
                            {"MAX FLUX", "1e3"},
                            {"max speed", ".5"},
                            {"Shield Type", "FRONT"},
                            {"shield arc", "1"},
                            {"Fleet Pts", "2"},
                            {"Designation", "Escort"},
                            {"Tech/Mfg", "Core"},
                            {"name", "Second"}}),
            s.raw_csv);

  // The header must be "tech/mfg" in full; a longer spelling is not taken for it and leaves the
  // field empty.
  auto other = t.read("id,tech/manufacturer\na,Core\n");
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)[0].tech_mfg, "");
}

TEST(ShipHullTable, Numbers) {
  Table t;
  // The whole trimmed cell must be a number, otherwise the value is 0 and the load still succeeds:
  // "12 px" gives 0, not 12. Values beyond the float range do not fail either: 1e39 is above the
  // largest float, about 3.4e38, and becomes infinity, while 1e-50 is too small and becomes 0.
  struct Case {
    const char* cell;
    float value;  // NaN: expect NaN
  } cases[] = {
      {" 12.5 ", 12.5f}, {"1e3", 1000.0f},
      {"+5", 5.0f},      {".5", 0.5f},
      {"5.", 5.0f},      {"1,000", 0.0f},
      {"12 px", 0.0f},   {"", 0.0f},
      {"INF", kInf},     {"-infinity", -kInf},
      {"1e39", kInf},    {"1e-50", 0.0f},
      {"0x10", 0.0f},    {"+-1", 0.0f},
      {"nan(1)", 0.0f},  {"nan", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    // The quotes keep "1,000" in one cell. Without them the comma would end the cell and the hit
    // points would read as 1.
    auto ships = t.read(std::string("id,hitpoints\na,\"") + c.cell + "\"\n");
    ASSERT_TRUE(ships);
    float got = (*ships)[0].hitpoints;
    // NaN is unequal to itself, so EXPECT_EQ could not pass for it.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(got)) << c.cell;
    else
      EXPECT_EQ(got, c.value) << c.cell;
  }
}

TEST(ShipHullTable, FluxDissipationColumns) {
  Table t;
  // The "8/6/4" column wins unless it reads as 0; then "flux dissipation" is used. So 250 beats
  // 300, while "0", "-0" (equal to 0) and "abc" (unreadable, thus 0) all give 300. NaN is not
  // equal to 0 and therefore stays, and with no second column the 0 stays too.
  struct Case {
    const char* header;
    const char* row;
    float value;
  } cases[] = {
      {"id,8/6/4,flux dissipation", "a,0,300", 300.0f},
      {"id,8/6/4,flux dissipation", "a,-0,300", 300.0f},
      {"id,8/6/4,flux dissipation", "a,abc,300", 300.0f},
      {"id,8/6/4,flux dissipation", "a,250,300", 250.0f},
      {"id,Flux Dissipation", "a,300", 300.0f},
      {"id,8/6/4", "a,0", 0.0f},
      {"id,8/6/4,flux dissipation", "a,NaN,300", std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    auto ships = t.read(std::string(c.header) + "\n" + c.row + "\n");
    ASSERT_TRUE(ships);
    float got = (*ships)[0].flux_dissipation;
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(got)) << c.row;
    else
      EXPECT_EQ(got, c.value) << c.row;
  }
}

TEST(ShipHullTable, HullsAndFighters) {
  Table t;
  t.write("lancer.ship", R"({"hullSize": "FRIGATE", "spriteName": "g/lancer.png"})");
  t.write("wasp.ship", R"({"hullSize": "Fighter"})");
  // The fighter check ignores case but not blanks: "Fighter" is left out of the list, " FIGHTER"
  // is not.
  t.write("odd.ship", R"({"hullSize": " FIGHTER"})");
  auto ships = t.read("id\nlancer\nwasp\nodd\nghost\n");
  ASSERT_TRUE(ships);
  // Four rows give three ships, as only wasp is dropped. A row without any hull file, ghost, is
  // kept with its hull fields empty.
  ASSERT_EQ(ships->size(), 3u);
  EXPECT_EQ((*ships)[0].hull_size, "FRIGATE");
  EXPECT_EQ((*ships)[0].sprite_path, "g/lancer.png");
  EXPECT_EQ((*ships)[0].file_path, (t.hulls() / "lancer.ship").string());
  EXPECT_EQ((*ships)[0].raw_ship.at("spriteName"), "g/lancer.png");
  EXPECT_EQ((*ships)[1].id, "odd");
  EXPECT_EQ((*ships)[2].id, "ghost");
  EXPECT_EQ((*ships)[2].hull_size, "");
  EXPECT_TRUE((*ships)[2].raw_ship.empty());
}

// Modules and stations have no name in the table: their hull file's "hullName" names them,
// else their id; a name in the table is kept.
TEST(ShipHullTable, BlankNamesFromTheHull) {
  Table t;
  t.write("module.ship", R"({"hullName": "Armor Module", "hullSize": "FRIGATE"})");
  t.write("nexus.ship", R"({"hullName": " Volantian Converted Nexus "})");
  t.write("blank.ship", R"({"hullName": "  "})");
  t.write("number.ship", R"({"hullName": 5})");
  t.write("plain.ship", R"({"hullSize": "CRUISER"})");
  t.write("named.ship", R"({"hullName": "Hull Name"})");
  // A skin builds on the hull named by its baseHullId. Both skins here start from module, so the
  // result shows whether the name came from the skin or from the base.
  t.write("renamed.skin", R"({"baseHullId": "module", "hullName": "Refit Module"})");
  t.write("kept.skin", R"({"baseHullId": "module", "hullName": " "})");
  auto ships = t.read(
      "id,name\nmodule,\nnexus,  \nblank,\nnumber,\nplain,\nghost,\nnamed,Table Name\n"
      "renamed,\nkept,\n");
  ASSERT_TRUE(ships) << ships.error().message;
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& s : *ships) names.emplace_back(s.id, s.name);
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"module", "Armor Module"},
                       {"nexus", " Volantian Converted Nexus "},  // as the file holds it
                       {"blank", "blank"},
                       {"number", "number"},
                       {"plain", "plain"},
                       {"ghost", "ghost"},  // no hull file
                       {"named", "Table Name"},
                       {"renamed", "Refit Module"},
                       {"kept", "Armor Module"},  // a blank skin name keeps the base hull's
                   }));
  // The table's row stays as read.
  EXPECT_EQ((*ships)[0].raw_csv, (TextMap{{"id", "module"}, {"name", ""}}));
  // The table held two blanks here. Cells are trimmed before they are stored, so the raw row has
  // an empty string, and the name taken from the hull file is not written back into it.
  EXPECT_EQ((*ships)[1].raw_csv.at("name"), "");
  // A table without a name column names every ship so.
  auto unnamed = t.read("id\nmodule\nghost\n");
  ASSERT_TRUE(unnamed) << unnamed.error().message;
  ASSERT_EQ(unnamed->size(), 2u);
  EXPECT_EQ((*unnamed)[0].name, "Armor Module");
  EXPECT_EQ((*unnamed)[1].name, "ghost");
}

TEST(ShipHullTable, TablesThatFailOrAreAbsent) {
  Table t;
  // Nothing has been written yet: an absent table is an empty list, not an error.
  auto none = t.read_existing();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // 0xC3 starts a two-byte UTF-8 sequence and 0x28 cannot continue one, so the text is invalid and
  // the whole table fails, not just that row.
  auto bad = t.read("id\n\xC3\x28\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "读取 ship_data.csv 失败: " + (t.hulls() / "ship_data.csv").string());

  // The file has to go first, since the directory takes its name. A path that exists but cannot be
  // read as a file must fail, unlike one that is absent.
  fs::remove(t.hulls() / "ship_data.csv");
  t.dir.mkdir("voidfarer-core/data/hulls/ship_data.csv");
  EXPECT_FALSE(t.read_existing());
}

// The sample game's hulls as the page tests expect them. Fighter hulls added to these
// tables later are left out, so the lists stay as they are.
TEST(ShipHullTable, SampleGame) {
  const fs::path game = HULLSCOPE_SAMPLE_GAME;
  // One capture spans both loads, so the single line expected below also proves that the mod's
  // hulls all resolved without a message.
  hullscope::testing_support::start_log_capture();
  common::FolderIndex folders;
  auto base =
      load_ship_source(folders, game / "voidfarer-core/data/hulls", game, "vanilla", "原版", "");
  auto mod =
      load_ship_source(folders, game / "mods/arclight-armory/data/hulls", game, "arclight-armory",
                       "Arclight Armory", (game / "mods/arclight-armory").string());
  std::string printed = hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(base) << base.error().message;
  ASSERT_TRUE(mod) << mod.error().message;
  Ids base_ids, mod_ids;
  for (const auto& s : *base) base_ids.push_back(s.id);
  for (const auto& s : *mod) mod_ids.push_back(s.id);
  EXPECT_EQ(base_ids,
            (Ids{"lancer", "lancer_raider", "bulwark", "meridian", "sovereign", "derelict_hulk"}));
  EXPECT_EQ(mod_ids, (Ids{"arc_skiff", "lancer_arclight", "bulwark"}));
  EXPECT_EQ(printed, "[ship][resolve] .ship/.skin file not found: hull_id=derelict_hulk\n");

  const fs::path base_hulls = game / "voidfarer-core/data/hulls";
  // Positions in both lists follow the id lists checked above; a ship added to the sample tables
  // ahead of these would shift them.
  const Ship& raider = (*base)[1];
  EXPECT_EQ(raider.hull_size, "FRIGATE");
  EXPECT_EQ(raider.sprite_path, "graphics/ships/lancer_raider.png");
  // For a skin the path is that of the .skin file, not of the hull it builds on.
  EXPECT_EQ(raider.file_path, (base_hulls / "lancer_raider.skin").string());
  EXPECT_EQ(raider.flux_dissipation, 160.0f);
  EXPECT_EQ((*base)[0].flux_dissipation, 150.0f);  // "8/6/4" is 0
  EXPECT_EQ((*base)[4].tech_mfg, "Axiom Works, Royal Line");
  EXPECT_EQ((*base)[4].hull_size, "CAPITAL_SHIP");

  const Ship& arclight = (*mod)[1];
  EXPECT_EQ(arclight.hull_size, "FRIGATE");
  EXPECT_EQ(arclight.sprite_path, "graphics/arclight/lancer_arclight.png");
  EXPECT_EQ(arclight.file_path,
            (game / "mods/arclight-armory/data/hulls/lancer_arclight.skin").string());
  EXPECT_EQ(arclight.raw_ship.at("shieldRadius"), "22");
  // Nested hull data is flattened into text under path keys, with array positions counted from 0,
  // so this is the third slot's id.
  EXPECT_EQ(arclight.raw_ship.at("weaponSlots[2].id"), "WS 003");
  // The mod's row resolves to the base game's hull file, yet the ship still counts as the mod's.
  EXPECT_EQ((*mod)[2].file_path, (base_hulls / "bulwark.ship").string());
  EXPECT_EQ((*mod)[2].source, "arclight-armory");
}
