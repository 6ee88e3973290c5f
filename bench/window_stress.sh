#!/usr/bin/env bash
# The long form of the window test's stress step: runs the window test RUNS times with
# ROUNDS stress rounds each (every round holds a dialog open across a pause longer than
# WebKit's 10 s hold of its message context), PARALLEL at a time, each alongside LOAD busy
# loops, and counts the runs in which the window process died.
#   bench/window_stress.sh [build] [program]
# The build folder's window_check runs `program` (default: the same build's hullscope), so a
# program built from another commit can be tried with the same test. The logs stay in OUT.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
program=$(realpath "${2:-$build/hullscope}")
RUNS=${RUNS:-8}
ROUNDS=${ROUNDS:-12}
PARALLEL=${PARALLEL:-2}
LOAD=${LOAD:-4}
OUT=${OUT:-$(mktemp -d /tmp/hullscope-window-stress-XXXXXX)}
mkdir -p "$OUT"

busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
for ((i = 0; i < LOAD; i++)); do
  (while :; do :; done) &
  busy+=($!)
done

one_run() {
  local log=$OUT/run-$1.log start=$SECONDS
  local rc=0
  NO_AT_BRIDGE=1 HULLSCOPE_STRESS_ROUNDS=$ROUNDS \
    xvfb-run -a -s "-screen 0 1600x900x24" "$build/window_check" "$program" >"$log" 2>&1 || rc=$?
  echo "rc=$rc seconds=$((SECONDS - start))" >>"$log"
}

# A plain `wait` would wait for the busy loops too.
for ((run = 1; run <= RUNS; run += PARALLEL)); do
  runs=()
  for ((i = run; i < run + PARALLEL && i <= RUNS; i++)); do
    one_run "$i" &
    runs+=($!)
  done
  wait "${runs[@]}"
done

passed=0 died=0 failed=0
for log in "$OUT"/run-*.log; do
  if grep -q '^window test passed' "$log"; then
    passed=$((passed + 1))
  elif grep -q '^FAIL: stress: the window process lives through every round' "$log"; then
    died=$((died + 1))
    echo "died: $log: $(grep -m1 -A1 '^FAIL: stress: the window process' "$log" | tail -1)"
  else
    failed=$((failed + 1))
    echo "failed: $log"
  fi
done
echo "runs=$RUNS rounds=$ROUNDS parallel=$PARALLEL load=$LOAD: passed=$passed died=$died" \
  "failed otherwise=$failed (logs in $OUT)"
[ "$died" -eq 0 ] && [ "$failed" -eq 0 ]
