#pragma once
// The floor of a folder load: every regular file below the installation read once, no more.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>

#include "common/files/fs.hpp"

namespace hullscope::bench {

struct FloorRead {
  size_t bytes = 0;
  size_t files = 0;
};

// The files that `keep(path)` accepts; all of them without it.
template <class Keep>
FloorRead read_every_file(const std::filesystem::path& root, Keep keep) {
  FloorRead read;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || !keep(e.path())) continue;
    auto b = common::read_file_bytes(e.path());
    read.bytes += b->size();
    ++read.files;
    benchmark::DoNotOptimize(b);
  }
  return read;
}

inline FloorRead read_every_file(const std::filesystem::path& root) {
  return read_every_file(root, [](const std::filesystem::path&) { return true; });
}

}  // namespace hullscope::bench
