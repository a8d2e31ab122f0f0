#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_DIR=${BUILD_DIR:-$root/build} "$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" -E '^Python\.pytest$'
# The Python module's tests (when the module is built), on their own so that pytest's summary
# line ("N passed in S s") shows.
if ctest -N -R '^Python\.pytest$' | grep -q 'Total Tests: 1'; then
  ctest --output-on-failure -V -R '^Python\.pytest$' | grep -v '^[0-9]*: Test command:\|^[0-9]*: Environment variables:\|^[0-9]*:  [A-Z_]*='
fi
