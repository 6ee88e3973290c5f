// Whole weapon loads over a large synthetic installation (a base game of 600 weapons and 100
// mods of 60), each beside its floor: a full folder load (scan, score, cache write) against
// merely reading the same files, and a start-up load from the cache against parsing the
// cache file. Log lines go to /dev/null while a load runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "quiet_stdout.hpp"
#include "read_floor.hpp"
#include "synthetic_install.hpp"
#include "weapon/list_load.hpp"
#include "weapon/records.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;

namespace {

struct World {
  fs::path root;
  fs::path game;
  common::AppPaths paths;
  World() {
    root = fs::temp_directory_path() / ("hullscope-load-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    game = hullscope::bench::write_synthetic_install(root / "game");
    paths = common::AppPaths{root / "xdg" / "hullscope", root / "work" / "configs"};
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

using hullscope::bench::Quiet;

void clear_cache() {
  Quiet q;
  (void)common::clear_cache_dir(world().paths);
}

void BM_ReadFloor(benchmark::State& state) {
  auto& w = world();
  hullscope::bench::FloorRead read;
  for (auto _ : state) read = hullscope::bench::read_every_file(w.game);
  state.counters["MB"] = static_cast<double>(read.bytes) / 1e6;
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullFolderLoad(benchmark::State& state) {
  auto& w = world();
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_cache();
    state.ResumeTiming();
    Quiet q;
    auto r = weapon::load_weapon_list(w.paths, w.game.string());
    n = r ? r->weapons.size() : 0;
  }
  state.counters["weapons"] = static_cast<double>(n);
}
BENCHMARK(BM_FullFolderLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseCacheFile(benchmark::State& state) {
  auto& w = world();
  {
    Quiet q;
    (void)weapon::load_weapon_list(w.paths, w.game.string());
  }
  auto path = common::cache_data_path(w.paths, "weapons").value();
  for (auto _ : state) {
    auto text = common::read_text_file(path);
    auto list = common::read_record_text<weapon::WeaponList>(*text);
    benchmark::DoNotOptimize(list);
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_ParseCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BootLoadFromCache(benchmark::State& state) {
  auto& w = world();
  {
    Quiet q;
    (void)weapon::load_weapon_list(w.paths, w.game.string());
  }
  size_t n = 0;
  for (auto _ : state) {
    Quiet q;
    auto r = weapon::load_weapon_list(w.paths, std::nullopt);
    n = r ? r->weapons.size() : 0;
  }
  state.counters["weapons"] = static_cast<double>(n);
}
BENCHMARK(BM_BootLoadFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
