#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/). Extra arguments go to cmake;
# TELLAN_WERROR=ON makes warnings errors (CI sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DTELLAN_WERROR="${TELLAN_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
