// Whole fighter loads over a synthetic installation with wings (a base game of 300 and 100
// mods of 20, each wing with its variant and hull files), each beside its floor: a full
// folder load (scan, resolve, score, cache write) against merely reading the same files, and
// a start-up load from the cache against parsing the cache file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "fighter/list_load.hpp"
#include "fighter/records.hpp"
#include "quiet_stdout.hpp"
#include "read_floor.hpp"
#include "synthetic_install.hpp"
#include "synthetic_wings.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace fighter = hullscope::fighter;
using hullscope::bench::Quiet;

namespace {

// The installation and the cache folders that all four benchmarks here share. The process id in
// the folder name keeps two runs at the same time from deleting each other's files.
struct World {
  fs::path root;
  fs::path game;
  common::AppPaths paths;
  World() {
    root = fs::temp_directory_path() / ("hullscope-fighters-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    hullscope::bench::SyntheticShape shape;
    // No weapon files are written, because the read floor counts every file below the game folder
    // and should cover what a fighter load is measured against.
    shape.base_weapons = 0;
    shape.weapons_per_mod = 0;
    game = hullscope::bench::write_synthetic_install(root / "game", shape);
    // The wings go into the tree written just above and are given the same number of mods, so the
    // install has to be written first.
    hullscope::bench::write_synthetic_wings(game, shape.mods);
    paths = common::AppPaths{root / "xdg" / "hullscope", root / "work" / "configs"};
  }
  ~World() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

World& world() {
  static World w;
  return w;
}

void BM_FighterReadFloor(benchmark::State& state) {
  auto& w = world();
  hullscope::bench::FloorRead read;
  for (auto _ : state) read = hullscope::bench::read_every_file(w.game);
  state.counters["MB"] = static_cast<double>(read.bytes) / 1e6;
}
// Wall-clock time is used because CPU time of the main thread would leave out waits for the disk.
BENCHMARK(BM_FighterReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FighterFullFolderLoad(benchmark::State& state) {
  auto& w = world();
  size_t n = 0;
  for (auto _ : state) {
    Quiet q;
    auto r = fighter::load_fighter_list(w.paths, w.game.string());
    // A failed load counts as 0, so a "wings" value of 0 in the report means the last load did not
    // succeed.
    n = r ? r->fighters.size() : 0;
  }
  state.counters["wings"] = static_cast<double>(n);
}
BENCHMARK(BM_FighterFullFolderLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FighterParseCacheFile(benchmark::State& state) {
  auto& w = world();
  {
    // This untimed load writes the cache file read below, so the benchmark also works when a
    // filter runs it alone. The block ends the redirection before timing starts.
    Quiet q;
    (void)fighter::load_fighter_list(w.paths, w.game.string());
  }
  auto path = common::cache_data_path(w.paths, "fighters").value();
  for (auto _ : state) {
    auto text = common::read_text_file(path);
    auto list = common::read_record_text<fighter::FighterList>(*text);
    benchmark::DoNotOptimize(list);
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_FighterParseCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FighterBootLoadFromCache(benchmark::State& state) {
  auto& w = world();
  {
    Quiet q;
    (void)fighter::load_fighter_list(w.paths, w.game.string());
  }
  size_t n = 0;
  for (auto _ : state) {
    Quiet q;
    // Passing no folder is what makes this a load from the cache.
    auto r = fighter::load_fighter_list(w.paths, std::nullopt);
    n = r ? r->fighters.size() : 0;
  }
  state.counters["wings"] = static_cast<double>(n);
}
BENCHMARK(BM_FighterBootLoadFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
