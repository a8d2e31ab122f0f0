#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo on the virtual exchange.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_DIR=${BUILD_DIR:-$root/build} "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
if [ -x "$build/tools/tellandemo/tellandemo" ]; then
  exec "$build/tools/tellandemo/tellandemo" "$@"
fi
# Until the scripted IVR demo exists, the best end-to-end run there is: the control driven
# through its automation shell on the simulated boards.
if [ -x "$build/tools/tellanctl/tellanctl" ]; then
  exec "$build/tools/tellanctl/tellanctl" --direct "$root/scripts/demo.tlc"
fi
echo "demo: nothing to run yet; the test suite is the end-to-end check (scripts/test.sh)"
cd "$build" && ctest --output-on-failure
