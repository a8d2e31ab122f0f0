#!/usr/bin/env bash
# Takes the picture of the player window shown in the README, on a virtual X display (Xvfb):
#   bash scripts/player-screenshot.sh [OUT.png]      (default: docs/tellanplayer.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
out=${1:-$root/docs/tellanplayer.png}
mkdir -p "$(dirname "$out")"
cmake -S "$root" -B "$build" -G Ninja -DTELLAN_BUILD_PLAYER=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tellanplayer_screenshot
xvfb-run -a -s "-screen 0 800x600x24" "$build/tests/tellanplayer/tellanplayer_screenshot" "$out"
