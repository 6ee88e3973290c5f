#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds over its seed corpus.
set -euo pipefail
build=${1:-build-fuzz}; cxx=${2:-clang++-16}; seconds=${3:-10}
cd "$(dirname "$0")/.."
ls native/fuzz/*_fuzz.cpp >/dev/null 2>&1 || exit 0
echo "[fuzz] configure $build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHULLSCOPE_FUZZ=ON -DHULLSCOPE_GUI=OFF -DHULLSCOPE_TESTS=OFF -DHULLSCOPE_BENCH=OFF >/dev/null
echo "[fuzz] build"
cmake --build "$build" -j "$(nproc)"
for src in native/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="native/fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "[fuzz] $name for ${seconds}s"
  "$build/$name" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$corpus" \
    2> "$build/$name.log" || { tail -50 "$build/$name.log"; exit 1; }
done
echo "[fuzz] no crash"
