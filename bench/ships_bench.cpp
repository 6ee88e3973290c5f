// Whole ship loads over a large synthetic installation (a base game of 400 hulls and 100
// mods of 40, with ".ship" and ".skin" files), each beside its floor: a folder load (scan,
// hull resolution, cache write) against merely reading the same hull files once, and a
// load from the cache against parsing the same ships list file. Log lines go to /dev/null.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "quiet_stdout.hpp"
#include "read_floor.hpp"
#include "ship/hull_resolution.hpp"
#include "ship/list_load.hpp"
#include "ship/records.hpp"
#include "synthetic_install.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace ship = hullscope::ship;
using hullscope::bench::Quiet;

namespace {

struct World {
  fs::path root;
  fs::path game;
  common::AppPaths paths;
  World() {
    root = fs::temp_directory_path() / ("hullscope-ships-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    hullscope::bench::SyntheticShape shape;
    shape.base_weapons = 0;
    shape.weapons_per_mod = 0;
    shape.base_hulls = 400;
    shape.hulls_per_mod = 40;
    game = hullscope::bench::write_synthetic_install(root / "game", shape);
    paths = common::AppPaths{root / "xdg" / "hullscope", root / "work" / "configs"};
    Quiet q;
    (void)ship::load_ship_list(paths, game.string());  // the cache the cached loads read
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

World& world() {
  static World w;
  return w;
}

bool in_hulls_folder(const fs::path& p) {
  return p.parent_path().filename() == "hulls" &&
         p.parent_path().parent_path().filename() == "data";
}

void BM_ShipsReadFloor(benchmark::State& state) {
  auto& w = world();
  hullscope::bench::FloorRead read;
  for (auto _ : state) read = hullscope::bench::read_every_file(w.game, in_hulls_folder);
  state.counters["MB"] = static_cast<double>(read.bytes) / 1e6;
  state.counters["files"] = static_cast<double>(read.files);
}
BENCHMARK(BM_ShipsReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hull-file part of a folder load alone, on one thread: every ".ship" file of the
// hulls folders read, parsed and flattened.
void BM_ShipsHullFilesRead(benchmark::State& state) {
  auto& w = world();
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(w.game))
    if (e.is_regular_file() && in_hulls_folder(e.path()) && e.path().extension() == ".ship")
      files.push_back(e.path());
  size_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (const auto& f : files) {
      auto data = ship::read_ship_hull_file(f);
      entries += data ? data->raw.size() : 0;
      benchmark::DoNotOptimize(data);
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ShipsHullFilesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShipsFolderLoad(benchmark::State& state) {
  auto& w = world();
  size_t n = 0;
  for (auto _ : state) {
    Quiet q;
    auto r = ship::load_ship_list(w.paths, w.game.string());
    n = r ? r->ships.size() : 0;
  }
  state.counters["ships"] = static_cast<double>(n);
}
BENCHMARK(BM_ShipsFolderLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShipsParseCacheFile(benchmark::State& state) {
  auto& w = world();
  auto path = common::cache_data_path(w.paths, "ships").value();
  for (auto _ : state) {
    common::Result<ship::ShipList> list = common::fail("");
    {
      auto text = common::read_text_file(path);
      list = common::read_record_text<ship::ShipList>(*text);
    }
    benchmark::DoNotOptimize(list);
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_ShipsParseCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShipsCachedLoad(benchmark::State& state) {
  auto& w = world();
  size_t n = 0;
  for (auto _ : state) {
    Quiet q;
    auto r = ship::load_ship_list(w.paths, std::nullopt);
    n = r ? r->ships.size() : 0;
  }
  state.counters["ships"] = static_cast<double>(n);
}
BENCHMARK(BM_ShipsCachedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
