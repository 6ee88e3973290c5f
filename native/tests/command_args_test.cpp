/*
 * Feeds JSON argument text to the command argument readers and compares the exact refusal text, or
 * the values read, with what is expected. Refusals go through `refusal`, which picks the reader by
 * command name and keeps only the error message, so one table can cover readers with different
 * record types. Accepted input calls the readers directly, because `refusal` throws the record
 * away on success. When an argument holds several faults, just one is reported, and the expected
 * texts pin which one. The last test checks the printed form of the folder records. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/args.hpp"

using namespace hullscope::commands;

namespace {

// Runs the argument reader of `command` over the argument object text and answers the
// refusal text, or "" when the record was read.
std::string refusal(std::string_view command, std::string json, bool raw = false) {
  // The flag goes in beside the text, so a test can mark a call as raw bytes whatever its text
  // holds.
  InvokeBody call{std::move(json), raw};
  // Generic because the readers return different result types. Success becomes an empty string,
  // which matches no expected refusal, so input that is wrongly accepted still fails the
  // comparison.
  auto text = [](const auto& r) { return r ? std::string() : r.error().message; };
  // The three folder commands share one reader and differ in the description passed along, which
  // decides the struct name in the message: LoadFromDirArgs, LoadShipsArgs or LoadFightersArgs.
  if (command == "load_from_dir") return text(parse_folder_args(call, kLoadFromDirArgs));
  if (command == "load_ships_from_dir") return text(parse_folder_args(call, kLoadShipsArgs));
  if (command == "load_fighters_from_dir") return text(parse_folder_args(call, kLoadFightersArgs));
  // The sprite commands share a reader in the same way. The struct name need not follow the
  // command name: for read_fighter_sprite the expected text says ReadSpriteArgs.
  if (command == "read_weapon_sprite") return text(parse_sprite_args(call, kReadWeaponSpriteArgs));
  if (command == "read_ship_sprite") return text(parse_sprite_args(call, kReadShipSpriteArgs));
  if (command == "read_fighter_sprite")
    return text(parse_sprite_args(call, kReadFighterSpriteArgs));
  // These two readers take no record description, so the command name for the message is passed in
  // directly.
  if (command == "export_csv") return text(parse_rows_arg(call, command));
  if (command == "reveal_file") return text(parse_path_arg(call, command));
  // An ASSERT cannot be used in a function that returns a value. ADD_FAILURE marks the test as
  // failed and carries on, so a return is still needed after it.
  ADD_FAILURE() << "no reader for " << command;
  return {};
}

// One refused call. The fields are plain pointers, so they must point at string literals or other
// text that outlives the table.
struct RefusalCase {
  const char* command;
  const char* args;     // the whole argument object
  const char* message;  // after the "invalid args `key` for command `command`: " prefix
  // The key named in the prefix. The default lets rows about `args` leave it out; the export_csv
  // and reveal_file rows must give "rows" or "path".
  const char* key = "args";
};

}  // namespace

TEST(CommandArgs, RefusalsCarryTheWholeText) {
  // Rows with two faults pin which is reported. Wrong types come before missing fields:
  // {"rescan":"yes"} is refused for its string, not for the absent game_dir. In arrays, the known
  // slots are read before the length is judged: [5,"b"] is refused for the 5, while
  // ["g","s","m",5] is refused for its length of 4, its last value never being typed.
  const RefusalCase cases[] = {
      // The argument object, or its key, is missing.
      {"load_from_dir", R"({})", "command load_from_dir missing required key args"},
      {"load_from_dir", R"({"Args":{"game_dir":"g"}})",
       "command load_from_dir missing required key args"},
      {"load_from_dir", R"([{"game_dir":"g"}])", "command load_from_dir missing required key args"},
      {"load_from_dir", R"("args")", "command load_from_dir missing required key args"},
      {"read_weapon_sprite", R"(null)", "command read_weapon_sprite missing required key args"},
      // The value of args is neither an object nor an array.
      {"load_from_dir", R"({"args":"G"})",
       R"(invalid type: string "G", expected struct LoadFromDirArgs)"},
      {"load_from_dir", R"({"args":5})",
       "invalid type: integer `5`, expected struct LoadFromDirArgs"},
      {"load_ships_from_dir", R"({"args":1.5})",
       "invalid type: floating point `1.5`, expected struct LoadShipsArgs"},
      {"load_fighters_from_dir", R"({"args":true})",
       "invalid type: boolean `true`, expected struct LoadFightersArgs"},
      {"load_from_dir", R"({"args":null})", "invalid type: null, expected struct LoadFromDirArgs"},
      {"read_fighter_sprite", R"({"args":"x"})",
       R"(invalid type: string "x", expected struct ReadSpriteArgs)"},
      {"read_ship_sprite", R"({"args":false})",
       "invalid type: boolean `false`, expected struct ReadShipSpriteArgs"},
      // Folder records, object form.
      {"load_from_dir", R"({"args":{}})", "missing field `game_dir`"},
      {"load_from_dir", R"({"args":{"GameDir":"g","game-dir":"g","gamedir":"g"}})",
       "missing field `game_dir`"},
      {"load_from_dir", R"({"args":{"game_dir":null}})", "invalid type: null, expected a string"},
      {"load_from_dir", R"({"args":{"game_dir":5}})",
       "invalid type: integer `5`, expected a string"},
      {"load_from_dir", R"({"args":{"gameDir":-3}})",
       "invalid type: integer `-3`, expected a string"},
      {"load_ships_from_dir", R"({"args":{"gameDir":[]}})",
       "invalid type: sequence, expected a string"},
      {"load_fighters_from_dir", R"({"args":{"game_dir":{"a":1}}})",
       "invalid type: map, expected a string"},
      {"load_from_dir", R"({"args":{"game_dir":"G","gameDir":"G"}})", "duplicate field `game_dir`"},
      // "gameDir" comes first in byte order, so the second value is never looked at...
      {"load_from_dir", R"({"args":{"game_dir":5,"gameDir":"G"}})", "duplicate field `game_dir`"},
      // ...and a bad "gameDir" is reported before the duplicate.
      {"load_from_dir", R"({"args":{"game_dir":"G","gameDir":null}})",
       "invalid type: null, expected a string"},
      // The scan request is a boolean, and the first fault in byte order still decides.
      {"load_from_dir", R"({"args":{"game_dir":"G","rescan":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {"load_from_dir", R"({"args":{"game_dir":"G","rescan":null}})",
       "invalid type: null, expected a boolean"},
      {"load_from_dir", R"({"args":{"rescan":"yes"}})",
       R"(invalid type: string "yes", expected a boolean)"},
      {"load_from_dir", R"({"args":{"rescan":true}})", "missing field `game_dir`"},
      {"load_from_dir", R"({"args":{"game_dir":5,"rescan":"x"}})",
       "invalid type: integer `5`, expected a string"},
      // Folder records, array form.
      {"load_from_dir", R"({"args":[]})",
       "invalid length 0, expected struct LoadFromDirArgs with 1 element"},
      {"load_ships_from_dir", R"({"args":[]})",
       "invalid length 0, expected struct LoadShipsArgs with 1 element"},
      {"load_fighters_from_dir", R"({"args":[]})",
       "invalid length 0, expected struct LoadFightersArgs with 1 element"},
      {"load_from_dir", R"({"args":["a","b"]})",
       "invalid length 2, expected fewer elements in array"},
      {"load_from_dir", R"({"args":[5,"b"]})", "invalid type: integer `5`, expected a string"},
      {"load_from_dir", R"({"args":[null]})", "invalid type: null, expected a string"},
      // Sprite records, object form.
      {"read_weapon_sprite", R"({"args":{}})", "missing field `game_dir`"},
      {"read_weapon_sprite", R"({"args":{"spritePath":"s"}})", "missing field `game_dir`"},
      {"read_weapon_sprite", R"({"args":{"gameDir":"g"}})", "missing field `sprite_path`"},
      {"read_weapon_sprite", R"({"args":{"gameDir":"g","modDir":"m"}})",
       "missing field `sprite_path`"},
      {"read_weapon_sprite", R"({"args":{"gameDir":"g","spritePath":"s","modDir":null}})",
       "invalid type: null, expected a string"},
      {"read_weapon_sprite", R"({"args":{"gameDir":"g","sprite_path":7}})",
       "invalid type: integer `7`, expected a string"},
      {"read_ship_sprite",
       R"({"args":{"modDir":"a","mod_dir":"a","gameDir":"g","spritePath":"s"}})",
       "duplicate field `mod_dir`"},
      {"read_fighter_sprite", R"({"args":{"sprite_path":"s","spritePath":"s","gameDir":"g"}})",
       "duplicate field `sprite_path`"},
      // Byte order decides which fault is seen first: "gameDir" < "spritePath".
      {"read_weapon_sprite", R"({"args":{"spritePath":null,"gameDir":5}})",
       "invalid type: integer `5`, expected a string"},
      // "modDir" < "mod_dir": the second is a duplicate whatever it holds.
      {"read_weapon_sprite", R"({"args":{"mod_dir":1,"modDir":"m","game_dir":"g"}})",
       "duplicate field `mod_dir`"},
      // Sprite records, array form.
      {"read_weapon_sprite", R"({"args":[]})",
       "invalid length 0, expected struct ReadWeaponSpriteArgs with 3 elements"},
      {"read_weapon_sprite", R"({"args":["g"]})",
       "invalid length 1, expected struct ReadWeaponSpriteArgs with 3 elements"},
      {"read_ship_sprite", R"({"args":["g"]})",
       "invalid length 1, expected struct ReadShipSpriteArgs with 3 elements"},
      {"read_fighter_sprite", R"({"args":["g"]})",
       "invalid length 1, expected struct ReadSpriteArgs with 3 elements"},
      {"read_weapon_sprite", R"({"args":[1]})", "invalid type: integer `1`, expected a string"},
      {"read_weapon_sprite", R"({"args":["g",null]})", "invalid type: null, expected a string"},
      {"read_weapon_sprite", R"({"args":["g","s",false]})",
       "invalid type: boolean `false`, expected a string"},
      {"read_fighter_sprite", R"({"args":["g","s","m","x"]})",
       "invalid length 4, expected fewer elements in array"},
      {"read_fighter_sprite", R"({"args":["g","s","m",5]})",
       "invalid length 4, expected fewer elements in array"},
      {"read_fighter_sprite", R"({"args":["g","s",[],5]})",
       "invalid type: sequence, expected a string"},
      // The other two argument keys.
      {"export_csv", R"({})", "command export_csv missing required key rows", "rows"},
      {"export_csv", R"({"rows":{"a":1}})", "invalid type: map, expected a sequence", "rows"},
      {"export_csv", R"({"rows":null})", "invalid type: null, expected a sequence", "rows"},
      {"reveal_file", R"({})", "command reveal_file missing required key path", "path"},
      {"reveal_file", R"({"path":5})", "invalid type: integer `5`, expected a string", "path"},
      {"reveal_file", R"({"path":["a"]})", "invalid type: sequence, expected a string", "path"},
  };
  for (const auto& c : cases) {
    // Rebuilds the full text from the row. For {} sent to load_from_dir it gives "invalid args
    // `args` for command `load_from_dir`: command load_from_dir missing required key args". The
    // first piece must be a std::string, since two character pointers cannot be added.
    std::string expected =
        std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.message;
    // EXPECT rather than ASSERT, so one wrong row does not hide the rest; the command and argument
    // text printed with it identify the row.
    EXPECT_EQ(refusal(c.command, c.args), expected) << c.command << " " << c.args;
  }
}

TEST(CommandArgs, RawPayloadAndBrokenTextAreRefused) {
  // The empty text is not JSON either, yet the raw payload is what gets reported, so that check
  // must come before parsing.
  EXPECT_EQ(refusal("load_from_dir", "", true),
            "invalid args `args` for command `load_from_dir`: command load_from_dir expected a "
            "JSON value for key args but the call carried a raw byte payload");
  const std::string broken =
      "invalid args `args` for command `read_weapon_sprite`: the argument object is not valid JSON";
  // The text stops after the colon, so the value is missing.
  EXPECT_EQ(refusal("read_weapon_sprite", R"({"args":)"), broken);
  // The explicit length of 20 keeps the zero byte and the x that follow 18 characters of valid
  // JSON. Without it the string would end at the zero byte and be accepted; the reader must not
  // stop there either.
  EXPECT_EQ(refusal("read_weapon_sprite", std::string("{\"args\":[\"g\",\"s\"]}\0x", 20)), broken);
  // The brackets balance, so it is the nesting, 200 levels deep, that is refused. Had the text
  // been parsed, the answer would be the missing key, as for the other top-level array in the
  // table.
  EXPECT_EQ(refusal("read_weapon_sprite", std::string(200, '[') + std::string(200, ']')), broken);
}

TEST(CommandArgs, AcceptedForms) {
  // A refusal comes back as text with a prefix, so an unexpected one shows its message in the
  // failed comparison instead of reading a record that is not there.
  auto folder = [](std::string json) {
    auto r = parse_folder_args(InvokeBody{std::move(json)}, kLoadFromDirArgs);
    return r ? r->game_dir : "refused: " + r.error().message;
  };
  // JSON escaping inside the raw literal and C++ escaping in the expected text both stand for a
  // single backslash.
  EXPECT_EQ(folder(R"({"args":{"gameDir":"D:\\G"}})"), "D:\\G");
  EXPECT_EQ(folder(R"({"args":{"game_dir":"D:\\G"}})"), "D:\\G");
  EXPECT_EQ(folder(R"({"args":["D:\\G"]})"), "D:\\G");
  // An empty folder is accepted: the reader checks presence and type, not whether the path is
  // usable.
  EXPECT_EQ(folder(R"({"args":{"game_dir":""}})"), "");
  // Other members are never looked at, the sprite keys included.
  EXPECT_EQ(folder(R"({"args":{"a":null,"game_dir":"g","spritePath":5,"zz":[{}]},"x":1})"), "g");
  // Untouched: blanks and separators stay.
  EXPECT_EQ(folder(R"({"args":{"game_dir":" G/ "}})"), " G/ ");
  // A key repeated in the text keeps its last value before the reader sees it.
  EXPECT_EQ(folder(R"({"args":{"gameDir":5,"gameDir":"g"}})"), "g");

  // A scan request only in the object form; every other key stays unread.
  auto rescan = [](std::string json) {
    auto r = parse_folder_args(InvokeBody{std::move(json)}, kLoadFromDirArgs);
    return r ? std::string(r->rescan ? "rescan " : "reuse ") + r->game_dir
             : "refused: " + r.error().message;
  };
  // Without the key, the scan request is false.
  EXPECT_EQ(rescan(R"({"args":{"game_dir":"g"}})"), "reuse g");
  EXPECT_EQ(rescan(R"({"args":{"gameDir":"g","rescan":true}})"), "rescan g");
  EXPECT_EQ(rescan(R"({"args":{"game_dir":"g","rescan":false}})"), "reuse g");
  // Keys are case-sensitive, so "Rescan" is an unknown member and its 5 is not type-checked,
  // whereas "rescan" with 1 is refused.
  EXPECT_EQ(rescan(R"({"args":{"game_dir":"g","Rescan":5}})"), "reuse g");
  // The array form has one slot, the folder, so it cannot ask for a rescan.
  EXPECT_EQ(rescan(R"({"args":["g"]})"), "reuse g");
  auto ships =
      parse_folder_args(InvokeBody{R"({"args":{"gameDir":"g","rescan":true}})"}, kLoadShipsArgs);
  ASSERT_TRUE(ships);
  EXPECT_TRUE(ships->rescan);

  // The separators keep empty fields visible: "g|s|" means an empty mod_dir, "g||" an empty
  // sprite_path as well.
  auto sprite = [](std::string json) {
    auto r = parse_sprite_args(InvokeBody{std::move(json)}, kReadWeaponSpriteArgs);
    return r ? r->game_dir + "|" + r->sprite_path + "|" + r->mod_dir
             : "refused: " + r.error().message;
  };
  EXPECT_EQ(sprite(R"({"args":{"gameDir":"g","spritePath":"s"}})"), "g|s|");
  EXPECT_EQ(sprite(R"({"args":{"game_dir":"g","sprite_path":"s","mod_dir":"m","x":null}})"),
            "g|s|m");
  EXPECT_EQ(sprite(R"({"args":{"gameDir":"g","spritePath":"","modDir":""}})"), "g||");
  // Two elements are enough although the refusal for shorter arrays speaks of 3, because mod_dir
  // may be left out. It then reads as empty, just as if "" had been sent, so callers cannot tell
  // the two apart.
  EXPECT_EQ(sprite(R"({"args":["g","s"]})"), "g|s|");
  EXPECT_EQ(sprite(R"({"args":["g","s",""]})"), "g|s|");
  EXPECT_EQ(sprite(R"({"args":["g","s","m"]})"), "g|s|m");

  // Only the outer sequence is checked here. A number, a string, a null and an object all pass as
  // rows, so judging their contents is left to whoever uses them.
  auto rows = parse_rows_arg(InvokeBody{R"({"rows":[1,"a",null,{"weapon":{}}]})"}, "export_csv");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 4u);
  auto path = parse_path_arg(InvokeBody{R"({"path":"/tmp/a b\\c"})"}, "reveal_file");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "/tmp/a b\\c");
}

// Backslashes are doubled in the printed form, and the struct name comes from the description
// passed in, not from the record.
TEST(CommandArgs, DebugFormOfTheFolderRecords) {
  EXPECT_EQ(debug_folder_args({R"(C:\Games\Voidfarer)"}, kLoadFromDirArgs),
            R"(LoadFromDirArgs { game_dir: "C:\\Games\\Voidfarer" })");
  EXPECT_EQ(debug_folder_args({"/g"}, kLoadShipsArgs), R"(LoadShipsArgs { game_dir: "/g" })");
  EXPECT_EQ(debug_folder_args({""}, kLoadFightersArgs), R"(LoadFightersArgs { game_dir: "" })");
  // The rescan field is printed only when true; the records above leave it false and show game_dir
  // alone.
  EXPECT_EQ(debug_folder_args({"/g", true}, kLoadFromDirArgs),
            R"(LoadFromDirArgs { game_dir: "/g", rescan: true })");
}
