// Peak memory of loads: the full folder load of the synthetic installation, the scan of one
// source whose weapon table is 50 MB, once tall (many short rows) and once wide (few rows of
// very many columns), and hostile hull files (one large array of bare words or numbers), read
// alone and nine in one ships load. Each run happens in a child process whose high-water mark
// is reset first, so "peak_MB" is what the load itself added; "x_table" and "x_file" relate it
// to the input.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "ship/hull_resolution.hpp"
#include "ship/list_load.hpp"
#include "synthetic_install.hpp"
#include "weapon/list_load.hpp"
#include "weapon/scan.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
namespace weapon = hullscope::weapon;

namespace {

constexpr size_t kTableBytes = 50u * 1000 * 1000;

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.starts_with(key)) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Runs `work` in a child with standard output sent to /dev/null; answers how far its resident
// memory rose above where it started, in MB (negative when it could not be measured).
double peak_growth_mb(const std::function<void()>& work) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the high-water mark
    const long start = status_kb("VmRSS");
    work();
    std::fflush(stdout);
    const long grown = status_kb("VmHWM") - start;
    (void)!::write(pipefd[1], &grown, sizeof grown);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  long grown = -1;
  if (::read(pipefd[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return grown < 0 ? -1 : static_cast<double>(grown) / 1024.0;
}

struct World {
  fs::path root;
  fs::path game;
  fs::path tall;  // weapons folder with a table of many short rows
  fs::path wide;  // weapons folder with a table of 20 rows of very many columns
  common::AppPaths paths;
  World() {
    root = fs::temp_directory_path() / ("hullscope-memory-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    game = hullscope::bench::write_synthetic_install(root / "game");
    paths = common::AppPaths{root / "xdg" / "hullscope", root / "configs"};
    tall = write_table(root / "tall", false);
    wide = write_table(root / "wide", true);
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Every row is a candidate (a name and an id) without an item file, so the scan keeps them
  // all until it has the damage types, then skips them.
  static fs::path write_table(const fs::path& dir, bool wide) {
    fs::create_directories(dir);
    std::ofstream out(dir / "weapon_data.csv", std::ios::binary);
    const size_t columns = wide ? kTableBytes / 20 / 10 : 40;
    std::string header = "name,id,type";
    for (size_t c = 3; c < columns; ++c) {
      header += ",column ";
      header += std::to_string(c);
    }
    out << header << "\n";
    size_t written = header.size() + 1;
    for (size_t r = 0; written < kTableBytes; ++r) {
      std::string row = "Weapon " + std::to_string(r) + ",w" + std::to_string(r) + ",KINETIC";
      for (size_t c = 3; c < columns; ++c) {
        row += ',';
        row += std::to_string((r * 31 + c) % 100000);
      }
      out << row << "\n";
      written += row.size() + 1;
    }
    return dir;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_PeakFullFolderLoad(benchmark::State& state) {
  auto& w = world();
  double peak = 0;
  for (auto _ : state) {
    peak = peak_growth_mb([&] {
      (void)common::clear_cache_dir(w.paths);
      (void)weapon::load_weapon_list(w.paths, w.game.string());
    });
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PeakFullFolderLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void scan_table(benchmark::State& state, const fs::path& dir) {
  const double table_mb = static_cast<double>(fs::file_size(dir / "weapon_data.csv")) / 1e6;
  double peak = 0;
  for (auto _ : state) peak = peak_growth_mb([&] { (void)weapon::scan_weapon_dir(dir, "m", "M"); });
  state.counters["table_MB"] = table_mb;
  state.counters["peak_MB"] = peak;
  state.counters["x_table"] = peak * 1.048576 / table_mb;
}

void BM_PeakTallTableScan(benchmark::State& state) { scan_table(state, world().tall); }
BENCHMARK(BM_PeakTallTableScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeakWideTableScan(benchmark::State& state) { scan_table(state, world().wide); }
BENCHMARK(BM_PeakWideTableScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A hull file of `bytes` holding one large array of bare words (`numbers` false) or numbers.
std::string hostile_hull(const std::string& id, size_t bytes, bool numbers) {
  std::string text = "{\"hullId\":\"" + id + "\",\"hullSize\":\"FRIGATE\",\"big\":[";
  const std::string item = numbers ? "7," : "a,";
  while (text.size() + item.size() + 3 <= bytes) text += item;
  text += "7]}";
  return text;
}

// A base game of `count` rows whose hull files are hostile ones of `bytes` each.
struct HostileHulls {
  fs::path root, game;
  common::AppPaths paths;
  HostileHulls(int count, size_t bytes, bool numbers) {
    root =
        fs::temp_directory_path() / ("hullscope-memory-bench-hulls-" + std::to_string(::getpid()));
    fs::remove_all(root);
    game = root / "game";
    const fs::path hulls = game / "voidfarer-core" / "data" / "hulls";
    fs::create_directories(hulls);
    fs::create_directories(game / "mods");
    std::ofstream table(hulls / "ship_data.csv", std::ios::binary);
    table << "name,id,designation\n";
    for (int i = 0; i < count; ++i) {
      const std::string id = "h" + std::to_string(i);
      table << "Hostile " << id << "," << id << ",Line\n";
      std::ofstream(hulls / (id + ".ship"), std::ios::binary) << hostile_hull(id, bytes, numbers);
    }
    paths = common::AppPaths{root / "xdg" / "hullscope", root / "configs"};
  }
  ~HostileHulls() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path first_file() const { return game / "voidfarer-core" / "data" / "hulls" / "h0.ship"; }
};

// Arguments: 0 bare words, 1 numbers; the size of the hull file in KiB (10 MiB, and the cap of
// item files).
void BM_PeakHostileHullFile(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(1)) << 10;
  HostileHulls w(1, bytes, state.range(0) == 1);
  double peak = 0;
  size_t entries = 0;
  for (auto _ : state)
    peak = peak_growth_mb([&] {
      auto data = hullscope::ship::read_ship_hull_file(w.first_file());
      if (data) entries = data->raw.size();
    });
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = peak;
  state.counters["x_file"] = peak * 1e6 * 1.048576 / static_cast<double>(bytes);
}
BENCHMARK(BM_PeakHostileHullFile)
    ->ArgsProduct({{0, 1}, {10 << 10, common::kItemFileCap >> 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A ships load from the folder; arguments: 0 bare words, 1 numbers; how many hull files; the
// size of each in KiB.
void BM_PeakHostileHullsLoad(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(2)) << 10;
  const int count = static_cast<int>(state.range(1));
  HostileHulls w(count, bytes, state.range(0) == 1);
  double peak = 0;
  for (auto _ : state)
    peak = peak_growth_mb([&] {
      (void)common::clear_cache_dir(w.paths);
      (void)hullscope::ship::load_ship_list(w.paths, w.game.string());
    });
  state.counters["files_MB"] = count * static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PeakHostileHullsLoad)
    ->ArgsProduct({{0, 1}, {1, 9}, {10 << 10, common::kItemFileCap >> 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
