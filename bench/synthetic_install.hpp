/*
 * Builds a fake game folder on disk as plain text, so that benchmarks can load lists of thousands
 * of entries. write_synthetic_install walks the sources, the base game first and then each mod,
 * and hands every one its own folder, id prefix and seed. The writers below it gather their tables
 * in memory while writing one file per item, and save the tables last. All random choices come
 * from a small generator whose state is passed along by reference, so an added or removed draw
 * shifts the values that follow it within that source. Mod hulls refer to base-game hull ids,
 * which both sides derive from the same numbering rule.
 */
#pragma once
// Writes a large synthetic game installation of our own in the game's formats: a base game
// and many mods, each with a weapon table, a damage-type table and one item file per weapon
// (with "#" and "//" comments and trailing commas, as the game writes them), and, when asked
// for, a hull table with ".ship" and ".skin" files per source.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace hullscope::bench {

// The defaults give 600 + 100 * 60 = 6600 weapons and no hulls.
struct SyntheticShape {
  int base_weapons = 600;
  int mods = 100;
  int weapons_per_mod = 60;
  int base_hulls = 0;     // e.g. 400
  // Takes effect only when base_hulls is above zero too, because mod skins and some mod rows point
  // at base-game hulls.
  int hulls_per_mod = 0;  // e.g. 40
};

namespace detail {

// A 32-bit xorshift step that updates the caller's state and returns it. From state 1 the three
// lines give 8193, 8193 and 270369. State 0 would stay 0 for good, so callers set the lowest bit
// of their seed.
inline uint32_t next_rand(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Replaces a file that is already there. Binary mode keeps "\n" as a single byte on every
// platform, and the temporary stream is closed at the end of its statement, so the file is
// complete on return.
inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Draws index these arrays with a literal count (% 7 here, % 3 for sizes, % 4 for damage), so a
// changed list needs the same change at each draw.
inline const char* kTypes[] = {"BALLISTIC", "ENERGY",  "MISSILE",  "HYBRID",
                               "COMPOSITE", "SYNERGY", "UNIVERSAL"};
inline const char* kSizes[] = {"SMALL", "MEDIUM", "LARGE"};
inline const char* kDamage[] = {"KINETIC", "HIGH_EXPLOSIVE", "ENERGY", "FRAGMENTATION"};

// Ids are the prefix plus a running number, such as "core_w0" or "m3_w12", so prefixes must differ
// between sources for ids to stay unique. A count of zero still writes both tables, with no weapon
// rows.
inline void write_weapons(const std::filesystem::path& dir, const std::string& prefix, int count,
                          uint32_t seed) {
  // The column list stays packed, and the file texts below keep the lines of the files.
  // clang-format off
  static const char* kColumns[] = {
      "name", "id", "tier", "rarity", "base value", "range", "damage/second", "damage/shot",
      "emp", "impact", "turn rate", "OPs", "ammo", "ammo/sec", "reload size", "type",
      "energy/shot", "energy/second", "chargeup", "chargedown", "burst size", "burst delay",
      "min spread", "max spread", "spread/shot", "spread decay/sec", "beam speed", "proj speed",
      "launch speed", "flight time", "proj hitpoints", "autofireAccBonus", "extraArcForAI",
      "hints", "tags", "groupTag", "tech/manufacturer", "for weapon tooltip>>", "primaryRoleStr",
      "speedStr", "trackingStr", "turnRateStr", "accuracyStr", "customPrimary",
      "customPrimaryHL", "customAncillary", "customAncillaryHL", "noDPSInTooltip", "number"};
  // clang-format on
  constexpr size_t kCount = sizeof kColumns / sizeof kColumns[0];
  // Finds a column by its exact header text. An unknown name yields kCount, one past the last
  // cell, so each name used below must be spelled as in kColumns.
  auto col = [&](std::string_view name) {
    for (size_t c = 0; c < kCount; ++c)
      if (name == kColumns[c]) return c;
    return kCount;
  };
  std::string table;
  for (size_t c = 0; c < kCount; ++c) table += (c ? "," : "") + std::string(kColumns[c]);
  // With 49 columns this row gets 48 commas, so it has as many fields as the header.
  table += "\n#comment row" + std::string(kCount - 1, ',') + "\n";
  std::string types = "id,type\n";
  // Forces an odd, non-zero start for next_rand: 12345 stays as it is and 1000 becomes 1001, so an
  // even seed and the odd one after it start the same sequence.
  uint32_t s = seed | 1u;
  // Gives a number from lo to lo + span - 1, so num(0, 4) is 0 to 3. The span must not be zero.
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  for (int i = 0; i < count; ++i) {
    std::string id = prefix + "_w" + std::to_string(i);
    const char* wtype = kTypes[next_rand(s) % 7];
    const char* size = kSizes[next_rand(s) % 3];
    const char* dmg = kDamage[next_rand(s) % 4];
    bool pd = next_rand(s) % 10 == 0;
    // Fresh for each weapon, so columns not set below come out as empty fields and every row keeps
    // the full width.
    std::string cells[kCount];
    cells[col("name")] = "\"Synthetic " + id + "\"";
    cells[col("id")] = id;
    cells[col("tier")] = num(0, 4);
    cells[col("rarity")] = "0";
    cells[col("base value")] = num(1000, 9000);
    cells[col("range")] = num(300, 1200);
    cells[col("damage/shot")] = num(10, 900);
    cells[col("emp")] = num(0, 200);
    cells[col("turn rate")] = num(10, 60);
    cells[col("OPs")] = num(3, 25);
    // Only missiles use up a draw here, so the later values depend on the weapon type as well. The
    // string_view makes this a comparison of text, not of pointers.
    if (std::string_view(wtype) == "MISSILE") cells[col("ammo")] = num(2, 40);
    // The table's "type" is the damage type; the weapon's own type goes into the "type" member of
    // its .wpn file.
    cells[col("type")] = dmg;
    cells[col("energy/shot")] = num(5, 600);
    // A digit from 0 to 9 is appended, giving 0.0 to 0.9; chargedown starts at 1 and so is never
    // zero.
    cells[col("chargeup")] = "0." + num(0, 10);
    cells[col("chargedown")] = "0." + num(1, 9);
    cells[col("burst size")] = num(1, 5);
    cells[col("burst delay")] = "0.1";
    cells[col("min spread")] = "0";
    cells[col("max spread")] = num(0, 20);
    cells[col("spread/shot")] = "2";
    cells[col("spread decay/sec")] = "5";
    cells[col("proj speed")] = num(400, 1200);
    cells[col("proj hitpoints")] = "0";
    // The quotes keep the comma inside one field; without them the row would gain a column. The
    // tags cell needs them for the same reason.
    cells[col("hints")] = pd ? "\"PD, ANTI_FTR\"" : "ANTI_SHIP";
    cells[col("tags")] = std::string("\"syn, ") + wtype + "\"";
    cells[col("tech/manufacturer")] = "Synthetic Works";
    cells[col("primaryRoleStr")] = "Assault";
    cells[col("speedStr")] = "Fast";
    cells[col("trackingStr")] = "Good";
    cells[col("accuracyStr")] = "Good";
    for (size_t c = 0; c < kCount; ++c) table += (c ? "," : "") + cells[c];
    table += "\n";
    // About one weapon in five gets no row here, so readers also meet weapons that are absent from
    // the damage-type table.
    if (next_rand(s) % 5 != 0) types += id + "," + dmg + "\n";
    // clang-format off
    std::string wpn =
        "{\n"
        "\t\"id\":\"" + id + "\",  # the weapon's id\n"
        "\t\"specClass\":\"" + (next_rand(s) % 8 == 0 ? "beam" : "projectile") + "\",\n"
        "\t\"type\":\"" + wtype + "\",\n"
        "\t\"size\":\"" + size + "\",\n"
        "\t\"turretSprite\":\"graphics/weapons/" + id + "_turret.png\",\n"
        "\t\"hardpointSprite\":\"graphics/weapons/" + id + "_hardpoint.png\",\n"
        "\t\"turretOffsets\":[10, -2, 10, 2],\n"
        "\t\"turretAngleOffsets\":[0, 0],\n"
        "\t\"hardpointOffsets\":[14, -2, 14, 2],\n"
        "\t\"hardpointAngleOffsets\":[0, 0],\n"
        "\t\"barrelMode\":\"ALTERNATING\", // fires barrels in turn\n"
        "\t\"animationType\":\"MUZZLE_FLASH\",\n"
        "\t\"muzzleFlashSpec\":{\"length\":18.0,\n"
        "\t\t\"spread\":5.0,\n"
        "\t\t\"particleSizeMin\":8.0,\n"
        "\t\t\"particleSizeRange\":10.0,\n"
        "\t\t\"particleDuration\":0.1,\n"
        "\t\t\"particleCount\":8,\n"
        "\t\t\"particleColor\":[255,200,120,255],\n"
        "\t},\n"
        "\t\"projectileSpecId\":\"" + id + "_shot\",\n"
        "\t#\"renderHints\":\"RENDER_LOAD\",\n"
        "\t\"fireSoundTwo\":\"synthetic_fire\",\n"
        "\t\"everyFrameEffect\":\"data.scripts.weapons.SyntheticEffect\",\n"
        "\t\"textureType\":\"ROUGH\",\n"
        "}\n";
    // clang-format on
    write_file(dir / (id + ".wpn"), wpn);
  }
  write_file(dir / "weapon_data.csv", table);
  write_file(dir / "weapons.csv", types);
}

inline const char* kHullSizes[] = {"FRIGATE", "DESTROYER", "CRUISER", "CAPITAL_SHIP"};
inline const char* kShields[] = {"FRONT", "OMNI", "NONE", "PHASE"};

// Takes the caller's generator state by reference, so successive hulls differ and the caller's
// next draws continue after this file's.
inline std::string hull_file(const std::string& id, const char* size, uint32_t& s) {
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  std::string slots;
  // Makes slots "WS 0" to "WS 5". skin_file removes "WS 5", so fewer slots would leave it naming
  // one that its base hull lacks. Each slot ends in a comma, the last one included.
  for (int k = 0; k < 6; ++k) {
    slots += "\t\t{\"id\":\"WS " + std::to_string(k) + "\",\"size\":\"" + kSizes[next_rand(s) % 3] +
             "\",\"type\":\"" + kTypes[next_rand(s) % 7] +
             "\",\"mount\":\"TURRET\",\"arc\":" + num(5, 355) + ",\"angle\":" + num(0, 90) +
             ",\"locations\":[" + num(0, 40) + ",-" + num(0, 40) + "]},\n";
  }
  // clang-format off
  return "{\n"
         "\t\"hullName\":\"Synthetic " + id + "\",\n"
         "\t\"hullId\":\"" + id + "\",  # the hull's id\n"
         "\t\"hullSize\":\"" + size + "\",\n"
         "\t\"style\":\"SYNTHETIC\",\n"
         "\t\"spriteName\":\"graphics/ships/" + id + ".png\",\n"
         "\t\"width\":" + num(20, 200) + ",\n"
         "\t\"height\":" + num(20, 300) + ",\n"
         "\t\"center\":[" + num(10, 100) + "," + num(10, 150) + "],\n"
         "\t\"collisionRadius\":" + num(10, 200) + ".5,\n"
         "\t\"shieldCenter\":[0,0],\n"
         "\t\"shieldRadius\":" + num(10, 200) + ", // around the hull\n"
         "\t\"weaponSlots\":[\n" + slots + "\t],\n"
         "\t\"builtInMods\":[\"synthetic_mod_a\",\"synthetic_mod_b\"],\n"
         "}\n";
  // clang-format on
}

// Writes only the members that differ from the base hull and names that hull by id; the caller
// must pick a base that has its own .ship file.
inline std::string skin_file(const std::string& id, const std::string& base) {
  // clang-format off
  return "# a skin over " + base + "\n{\n"
         "\t\"baseHullId\":\"" + base + "\",\n"
         "\t\"skinHullId\":\"" + id + "\",\n"
         "\t\"hullName\":\"Synthetic " + id + "\",\n"
         "\t\"spriteName\":\"graphics/ships/" + id + ".png\",\n"
         "\t\"removeWeaponSlots\":[\"WS 5\"],\n"
         "}\n";
  // clang-format on
}

// The base game's hull `i`: every seventh a skin over the hull three before it, some
// fighter hulls (which the ships list leaves out), the rest plain hull files.
inline std::string core_hull_id(int i) { return "core_h" + std::to_string(i); }

// One source's hull table and files. A mod (base_count > 0) also has skins over base-game
// hulls and rows whose hull file only the base game has.
inline void write_hulls(const std::filesystem::path& dir, const std::string& prefix, int count,
                        int base_count, uint32_t seed) {
  // These thirteen columns must stay in step with the row built at the end of the loop, which is
  // joined by position and not looked up by name.
  std::string table =
      "name,id,designation,tech/mfg,fleet pts,hitpoints,armor rating,max flux,8/6/4,"
      "flux dissipation,max speed,shield type,shield arc\n# synthetic hulls\n";
  uint32_t s = seed | 1u;
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  // A base-game hull that is a plain hull file.
  auto base_ship = [&](int k) { return core_hull_id((k % base_count) / 7 * 7); };
  for (int i = 0; i < count; ++i) {
    std::string id;
    // A base_count of zero marks the base game. Its ids ignore the prefix and come from
    // core_hull_id, the same function that mods use to refer to them.
    if (base_count == 0) {
      id = core_hull_id(i);
      // Hull 10 is a skin over hull 7. The base number is always a multiple of seven, which this
      // test never turns into a skin. It also comes before the fighter test, so hull 18 is a
      // fighter but hull 38 is a skin.
      if (i % 7 == 3)
        write_file(dir / (id + ".skin"), skin_file(id, core_hull_id(i - 3)));
      else
        write_file(dir / (id + ".ship"),
                   hull_file(id, i % 20 == 18 ? "FIGHTER" : kHullSizes[next_rand(s) % 4], s));
    } else {
      // In each run of eight, 0 to 4 are the mod's own hulls, 5 and 6 its skins, and 7 a row for a
      // base-game hull with no file written; 40 hulls make 25, 10 and 5.
      int r = i % 8;
      if (r == 7) {
        // base_ship wraps the draw into the base game's range and rounds down to a multiple of
        // seven, which always has a .ship file. With 400 base hulls, 12345 gives 345 and then
        // core_h343. Several rows may pick the same hull.
        id = base_ship(static_cast<int>(next_rand(s) % 100000));
      } else {
        id = prefix + "_h" + std::to_string(i);
        if (r >= 5)
          write_file(dir / (id + ".skin"),
                     skin_file(id, base_ship(static_cast<int>(next_rand(s) % 100000))));
        else
          write_file(dir / (id + ".ship"), hull_file(id, kHullSizes[next_rand(s) % 4], s));
      }
    }
    table += "\"Synthetic " + id + "\"," + id + ",Line,Synthetic Works," + num(1, 40) + "," +
             num(500, 20000) + "," + num(50, 1500) + "," + num(1000, 20000) + "," +
             (next_rand(s) % 3 == 0 ? "0" : num(100, 900)) + "," + num(100, 900) + "," +
             num(40, 200) + "," + kShields[next_rand(s) % 4] + "," + num(0, 360) + "\n";
  }
  write_file(dir / "ship_data.csv", table);
}

}  // namespace detail

// Fills `root` (created when missing) with the installation; returns `root`.
inline std::filesystem::path write_synthetic_install(const std::filesystem::path& root,
                                                     SyntheticShape shape = {}) {
  // Nothing is cleared first, so files left in the folder by a larger shape would remain; the
  // benchmarks empty their folder before calling.
  detail::write_weapons(root / "voidfarer-core" / "data" / "weapons", "core", shape.base_weapons,
                        12345);
  if (shape.base_hulls > 0)
    detail::write_hulls(root / "voidfarer-core" / "data" / "hulls", "core", shape.base_hulls, 0,
                        777);
  for (int m = 0; m < shape.mods; ++m) {
    // write_synthetic_wings rebuilds this folder name to add its files to the same mods, so the
    // two must stay equal.
    std::string mod = "synthetic_mod_" + std::to_string(m);
    auto dir = root / "mods" / mod;
    detail::write_file(dir / "mod_info.json",
                       "{\n  # synthetic mod\n  \"id\": \"" + mod +
                           "\",\n  \"name\": \"Synthetic Mod " + std::to_string(m) +
                           "\", // shown name\n  \"version\": \"1.0\",\n}\n");
    detail::write_weapons(dir / "data" / "weapons", "m" + std::to_string(m), shape.weapons_per_mod,
                          1000u + static_cast<uint32_t>(m));
    // The base_hulls test is needed because a base_count of zero would make write_hulls treat the
    // mod as the base game and write core_h ids into it.
    if (shape.hulls_per_mod > 0 && shape.base_hulls > 0)
      detail::write_hulls(dir / "data" / "hulls", "m" + std::to_string(m), shape.hulls_per_mod,
                          shape.base_hulls, 5000u + static_cast<uint32_t>(m));
  }
  // Matters when there are no mods, since the folder would otherwise not exist.
  std::filesystem::create_directories(root / "mods");
  return root;
}

}  // namespace hullscope::bench
