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
