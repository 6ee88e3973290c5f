// Peak memory of loads: the full folder load of the synthetic installation, and the scan of
// one source whose weapon table is 50 MB, once tall (many short rows) and once wide (few rows
// of very many columns). Each run happens in a child process whose high-water mark is reset
// first, so "peak_MB" is what the load itself added; "x_table" relates it to the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/cache_store.hpp"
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

}  // namespace

BENCHMARK_MAIN();
