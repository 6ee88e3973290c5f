#!/usr/bin/env bash
# The setup on a copy of the Makefile and setup.sh, with stand-ins for node, npm, dpkg-query,
# apt-get, sudo and cmake first on PATH, so nothing is installed, fetched or built: with the
# Node.js 18 of Debian 12 the program's path (setup, make build) passes and runs npm ci, and
# the tests' path (setup --tests, make test, make test-page) stops at once with its message.
# Usage: node_version_test.sh <source folder>
set -uo pipefail
src=${1:?usage: $0 <source folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repo=$work/repo
bin=$work/bin
mkdir -p "$repo/scripts" "$bin"
cp "$src/Makefile" "$src/package.json" "$src/package-lock.json" "$repo/"
cp "$src/scripts/setup.sh" "$repo/scripts/"

calls=$work/calls
stub() {  # stub <name> <body>
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
stub node 'echo "v$FAKE_NODE_VERSION"'
stub npm "echo \"npm \$*\" >>'$calls'"
stub cmake "echo \"cmake \$*\" >>'$calls'"
stub dpkg-query 'printf "install ok installed"'
stub apt-get "echo \"apt-get \$*\" >>'$calls'; exit 1"
stub sudo "echo \"sudo \$*\" >>'$calls'; exit 1"
export PATH="$bin:$PATH"
unset MAKEFLAGS MAKELEVEL SETUP_FLAGS

failures=0
# expect <node version> <exit status> <what it must have called: npm, cmake, both or none>
#        <stderr: "" for none, else a text it must hold> -- <command...>
expect() {
  local version=$1 status=$2 called=$3 message=$4
  shift 5
  : >"$calls"
  local err got
  err=$(cd "$repo" && FAKE_NODE_VERSION=$version "$@" 2>&1 >/dev/null)
  got=$?
  local what="node $version: $*"
  local ran=none
  grep -q '^npm ci ' "$calls" && ran=npm
  grep -q '^cmake ' "$calls" && { [ "$ran" = npm ] && ran=both || ran=cmake; }
  if [ "$got" != "$status" ]; then
    echo "FAIL $what: exit $got, expected $status; stderr:"$'\n'"$err"; failures=$((failures + 1))
  fi
  if [ "$ran" != "$called" ]; then
    echo "FAIL $what: ran $ran, expected $called; calls:"; cat "$calls"; failures=$((failures + 1))
  fi
  if grep -q -e '^apt-get' -e '^sudo' "$calls"; then
    echo "FAIL $what: tried to install"; failures=$((failures + 1))
  fi
  if [ -z "$message" ] && [ -n "$err" ]; then
    echo "FAIL $what: unexpected stderr:"$'\n'"$err"; failures=$((failures + 1))
  elif [ -n "$message" ] && [[ "$err" != *"$message"* ]]; then
    echo "FAIL $what: stderr lacks the message; stderr:"$'\n'"$err"; failures=$((failures + 1))
  fi
}

too_old() {
  printf '%s\n%s' \
    "[setup] Node.js $1 is too old: the browser tests need Node.js 20.11.0 or newer." \
    "[setup] Install Node.js 20.11.0 or newer with its npm (Debian 12's own nodejs is 18), then run setup again."
}

expect 18.19.0 0 npm "" -- bash scripts/setup.sh
expect 18.19.0 0 both "" -- make --no-print-directory build JOBS=1
expect 18.19.0 1 none "$(too_old 18.19.0)" -- bash scripts/setup.sh --tests
expect 18.19.0 2 none "$(too_old 18.19.0)" -- make --no-print-directory test JOBS=1
expect 18.19.0 2 none "$(too_old 18.19.0)" -- make --no-print-directory test-page
expect 20.10.0 1 none "$(too_old 20.10.0)" -- bash scripts/setup.sh --tests
expect 20.11.0 0 npm "" -- bash scripts/setup.sh --tests
expect 18.19.0 2 none "usage: " -- bash scripts/setup.sh --test

# The exact text, nothing more, on the script's own error stream.
err=$(cd "$repo" && FAKE_NODE_VERSION=18.19.0 bash scripts/setup.sh --tests 2>&1 >/dev/null)
if [ "$err" != "$(too_old 18.19.0)" ]; then
  echo "FAIL the message differs:"$'\n'"$err"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "setup: every case passed"
exit $((failures > 0))
