#!/usr/bin/env bash
# Runs every benchmark of a build folder (a Release build gives the figures worth quoting).
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for b in "$build"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
done
# The page benchmark (headless Chromium through the page test host of the same build).
if [ -x "$build/page_test_host" ]; then
  echo "== page_bench"
  HULLSCOPE_BUILD="$(cd "$build" && pwd)" node bench/page_bench.mjs
fi
# Calls through the page test host of the same build: the cached loads and a quick command,
# alone and 64 at once, and a flood of cache calls while another program holds the cache lock.
if [ -x "$build/page_test_host" ] && [ -x "$build/write_install" ]; then
  echo "== host_calls"
  node bench/host_calls.mjs --build "$(cd "$build" && pwd)"
fi
# Commands beside folder loads on a slow disk (the preload library of the same build).
if [ -x "$build/page_test_host" ] && [ -f "$build/libslow_disk.so" ]; then
  echo "== slow_disk"
  node bench/slow_disk.mjs --build "$(cd "$build" && pwd)"
fi
