#!/usr/bin/env bash
# Installs every Debian and npm package the build and the tests need.
# Idempotent: when everything is present it only checks and returns.
#   setup.sh           for building and running the program: any Node.js with its npm will do,
#                      Debian 12's own 18 included (the build needs npm for the chart library)
#   setup.sh --tests   also stops unless the Node.js found can run the browser tests
set -euo pipefail
cd "$(dirname "$0")/.."

for_tests=0
case "${1-}" in
  "") ;;
  --tests) for_tests=1 ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

APT_PACKAGES=(
  g++ cmake make pkg-config git
  libwebkit2gtk-4.1-dev nlohmann-json3-dev libpcre2-dev libssl-dev libicu-dev
  libbrotli-dev brotli libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev clang-format
  xvfb xauth libxtst-dev chromium nodejs npm
  dbus-daemon dbus-x11 at-spi2-core
  fonts-wqy-microhei
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  # A Node.js from another source brings its own npm, and Debian's npm package conflicts with it.
  if { [ "$p" = npm ] || [ "$p" = nodejs ]; } && command -v "$p" >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests need Node.js 20.11 or newer: the test runner's --test-timeout came with
# 20.11, and playwright-core needs 20.
if [ "$for_tests" = 1 ]; then
  NODE_MIN=20.11.0
  node_found=$(node --version 2>/dev/null || true)
  node_found=${node_found#v}
  if [ -z "$node_found" ] || ! printf '%s\n%s\n' "$NODE_MIN" "$node_found" | sort -C -V; then
    found="no Node.js found"
    [ -z "$node_found" ] || found="Node.js $node_found is too old"
    echo "[setup] $found: the browser tests need Node.js $NODE_MIN or newer." >&2
    echo "[setup] Install Node.js $NODE_MIN or newer with its npm (Debian 12's own nodejs is 18), then run setup again." >&2
    exit 1
  fi
fi

# npm packages pinned in package-lock.json (the chart library and the browser driver). The
# driver asks for Node.js 20, which npm only warns about on an older one.
if [ ! -f node_modules/echarts/dist/echarts.min.js ] || [ ! -d node_modules/playwright-core ] \
   || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund --no-update-notifier --loglevel=error
fi
