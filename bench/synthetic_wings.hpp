#pragma once
// Adds fighter wings of our own to a synthetic installation: per source a wing table, a
// hull-name table, one variant per wing (most in "variants/fighters", some in another
// sub-folder of "variants" or in the hulls folder) and fighter hull files (some skins). A
// share of each mod's wings names a variant and a hull that only the base game has.
#include <cstdint>
#include <filesystem>
#include <string>

#include "synthetic_install.hpp"

namespace hullscope::bench {

struct SyntheticWings {
  int base_wings = 300;
  int wings_per_mod = 20;
};

namespace detail {

inline const char* kRoles[] = {"FIGHTER", "BOMBER", "INTERCEPTOR", "SUPPORT", "ASSAULT"};
inline const char* kFormations[] = {"V", "CLAW", "BOX", "DIAMOND"};

inline std::string wing_hull_file(const std::string& id, uint32_t& s) {
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  return "# synthetic fighter hull\n{\n"
         "\t\"hullName\":\"Synthetic " +
         id +
         "\",\n"
         "\t\"hullId\":\"" +
         id +
         "\",\n"
         "\t\"hullSize\":\"FIGHTER\",\n"
         "\t\"spriteName\":\"graphics/fighters/" +
         id +
         ".png\",\n"
         "\t\"hitpoints\":" +
         num(100, 1500) +
         ",\n"
         "\t\"armorRating\":" +
         num(10, 300) +
         ",\n"
         "\t\"maxSpeed\":" +
         num(120, 350) +
         ", // top speed\n"
         "\t\"acceleration\":" +
         num(80, 500) +
         ",\n"
         "\t\"maxTurnRate\":" +
         num(50, 250) +
         ",\n"
         "\t\"fluxCapacity\":" +
         num(0, 2000) +
         ",\n"
         "\t\"fluxDissipation\":" +
         num(0, 300) +
         ",\n"
         "\t\"shieldType\":\"" +
         (next_rand(s) % 3 ? "NONE" : "FRONT") +
         "\",\n"
         "\t\"shieldEfficiency\":0." +
         num(5, 5) +
         ",\n"
         "\t\"shieldArc\":" +
         num(60, 300) +
         ",\n"
         "\t\"weaponSlots\":[\n"
         "\t\t{\"id\":\"WS 001\",\"size\":\"SMALL\",\"type\":\"BALLISTIC\",\"mount\":\"HARDPOINT\","
         "\"arc\":5,\"angle\":0,\"locations\":[4,0]},\n\t],\n"
         "}\n";
}

inline std::string wing_variant_file(const std::string& id, const std::string& hull) {
  return "{\n\t\"variantId\":\"" + id + "\",\n\t\"hullId\":\"" + hull +
         "\", # the hull\n"
         "\t\"displayName\":\"Standard\",\n"
         "\t\"weaponGroups\":[{\"mode\":\"LINKED\",\"weapons\":{\"WS 001\":\"gun\",},},],\n}\n";
}

// One source's wings under `data`. A mod (base_count > 0) names a base-game variant for every
// fifth wing.
inline void write_wings(const std::filesystem::path& data, const std::string& prefix, int count,
                        int base_count, uint32_t seed) {
  uint32_t s = seed | 1u;
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  std::string table =
      "id,variant,role,role desc,op cost,num,refit,range,tier,formation,attack run range\n"
      "# synthetic wings\n";
  std::string names = "name,id\n";
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + "_f" + std::to_string(i);
    std::string variant = id + "_std";
    if (base_count > 0 && i % 5 == 4) {
      variant = "core_f" + std::to_string(static_cast<int>(next_rand(s) % base_count)) + "_std";
    } else {
      const std::string hull = id + "_hull";
      if (i % 6 == 5) {
        write_file(data / "hulls" / (hull + ".skin"), "{\n\t\"baseHullId\":\"" + prefix +
                                                          "_f0_hull\",\n\t\"hullName\":\"Skin " +
                                                          id + "\",\n}\n");
      } else {
        write_file(data / "hulls" / (hull + ".ship"), wing_hull_file(hull, s));
      }
      names += "合成 " + id + "," + hull + "\n";
      const auto where = i % 10 == 7   ? data / "variants" / "strike"
                         : i % 10 == 8 ? data / "hulls"
                                       : data / "variants" / "fighters";
      write_file(where / (variant + ".variant"), wing_variant_file(variant, hull));
    }
    table += id + "_wing," + variant + "," + kRoles[next_rand(s) % 5] + ",\"Synthetic escort, " +
             id + "\"," + num(4, 20) + "," + num(1, 6) + "," + num(5, 30) + "," + num(1500, 8000) +
             "," + num(0, 5) + "," + kFormations[next_rand(s) % 4] + "," +
             (next_rand(s) % 4 == 0 ? num(1000, 4000) : "") + "\n";
  }
  write_file(data / "hulls" / "wing_data.csv", table);
  write_file(data / "hulls" / "ship_data.csv", names);
}

}  // namespace detail

// Adds the wings to the installation at `root` (the mods as write_synthetic_install named
// them).
inline void write_synthetic_wings(const std::filesystem::path& root, int mods,
                                  SyntheticWings shape = {}) {
  detail::write_wings(root / "voidfarer-core" / "data", "core", shape.base_wings, 0, 4242);
  for (int m = 0; m < mods; ++m)
    detail::write_wings(root / "mods" / ("synthetic_mod_" + std::to_string(m)) / "data",
                        "m" + std::to_string(m), shape.wings_per_mod, shape.base_wings,
                        9000u + static_cast<uint32_t>(m));
}

}  // namespace hullscope::bench
