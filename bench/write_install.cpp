// Writes one synthetic installation of our own for the slow-disk and host-call benchmarks:
// weapons, hulls and fighter wings from the benchmarks' generators, with a base game and MODS
// mods, and a turret sprite for the first base-game weapons (the generator names sprites it
// does not write). --no-wings leaves the wings out: their hull-name table takes the place of
// the ships' (each source's hulls/ship_data.csv), so only without them does the ships list
// hold the hulls.
//   write_install DIR MODS [--no-wings]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "synthetic_install.hpp"
#include "synthetic_wings.hpp"

int main(int argc, char** argv) {
  const bool wings = argc == 3;
  if (!wings && !(argc == 4 && std::string(argv[3]) == "--no-wings")) {
    std::cerr << "usage: write_install DIR MODS [--no-wings]\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  hullscope::bench::SyntheticShape shape;
  shape.mods = std::atoi(argv[2]);
  shape.base_hulls = 400;
  shape.hulls_per_mod = 40;
  std::filesystem::remove_all(root);
  hullscope::bench::write_synthetic_install(root, shape);
  if (wings) hullscope::bench::write_synthetic_wings(root, shape.mods);
  const auto sprites = root / "voidfarer-core" / "graphics" / "weapons";
  std::filesystem::create_directories(sprites);
  for (int i = 0; i < 16; ++i)
    std::ofstream(sprites / ("core_w" + std::to_string(i) + "_turret.png"), std::ios::binary)
        << "\x89PNG\r\n\x1a\n"
        << std::string(2048, '\0');
  return 0;
}
