// The weight tuner over the synthetic installation (a base game of 600 weapons and 100 mods
// of 60) with 300 anchors and the default weights file, beside one full scoring of the same
// list. The scoring's lines go to /dev/null; the tuner's are kept in memory and counted:
// "rounds" is the number of the search's iterations, "printed_MB" what the run printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "quiet_stdout.hpp"
#include "synthetic_install.hpp"
#include "weapon/list_load.hpp"
#include "weapon/scoring/score.hpp"
#include "weapon/tuner.hpp"
#include "weapon/weights.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;

namespace {

using hullscope::bench::Quiet;

struct World {
  fs::path root;
  common::AppPaths paths;
  std::vector<weapon::Weapon> weapons;
  std::string weights_text;  // the default weights file, restored before each run
  World() {
    root = fs::temp_directory_path() / ("hullscope-tuning-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path game = hullscope::bench::write_synthetic_install(root / "game");
    paths = common::AppPaths{root / "data", root / "configs"};
    Quiet q;
    auto list = weapon::load_weapon_list(paths, game.string());
    if (!list) std::abort();
    weights_text = *common::read_file_bytes(weapon::weights_config_path(paths.configs_dir));
    // Every 22nd weapon is an anchor, its target a little off its present total, so the
    // search has work in every row.
    std::string anchors = "[";
    for (size_t i = 0; i < list->weapons.size(); i += 22) {
      const auto& item = list->weapons[i];
      const float target = item.score.total + static_cast<float>(static_cast<int>(i % 31) - 15);
      anchors += std::string(anchors.size() > 1 ? "," : "") + "{\"id\": \"" + item.weapon.id +
                 "\", \"target\": " + std::to_string(target) + ", \"tol\": 1}";
    }
    anchors += "]";
    if (!common::write_file_with_parent(paths.configs_dir / "anchors.json", anchors)) std::abort();
    for (auto& item : list->weapons) weapons.push_back(std::move(item.weapon));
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

void BM_OneFullScoring(benchmark::State& state) {
  auto& w = world();
  auto config = weapon::parse_weights_config(w.weights_text);
  for (auto _ : state) {
    Quiet q;
    auto scored = weapon::score_weapons_with_weights(w.weapons, *config);
    benchmark::DoNotOptimize(scored);
  }
  state.counters["weapons"] = static_cast<double>(w.weapons.size());
}
BENCHMARK(BM_OneFullScoring)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TuneWeights(benchmark::State& state) {
  auto& w = world();
  size_t rounds = 0, printed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!common::write_file_with_parent(weapon::weights_config_path(w.paths.configs_dir),
                                        w.weights_text))
      std::abort();
    std::string out;
    state.ResumeTiming();
    {
      common::LogCapture capture(out);  // every line the run prints, kept to be counted
      if (!weapon::tune_weights_search(w.paths.configs_dir, w.weapons)) std::abort();
    }
    state.PauseTiming();
    rounds = 0;
    for (size_t at = 0; (at = out.find("[tuner] iter ", at)) != std::string::npos; ++at) ++rounds;
    printed = out.size();
    state.ResumeTiming();
  }
  state.counters["anchors"] = static_cast<double>((w.weapons.size() + 21) / 22);
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["printed_MB"] = static_cast<double>(printed) / 1e6;
}
BENCHMARK(BM_TuneWeights)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
