#!/usr/bin/env bash
# Builds the library's own folders (tellanlib200/) with clang 14 and its thread-safety analysis,
# warnings as errors, so what the lock annotations say (platform/thread_annotations.h: which lock
# guards a field, which lock a function needs or must not hold) is checked. Nothing is run.
# THREAD_SAFETY_BUILD_DIR names the build folder (default build-thread-safety/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${THREAD_SAFETY_BUILD_DIR:-$root/build-thread-safety}
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror" -DTELLAN_BUILD_BENCH=OFF \
  -DTELLAN_BUILD_PLAYER=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tellan_platform tellan_automation \
  tellan_audiofiles tellan_board tellan_channel tellan_startup tellan_dispatch tellan_line \
  tellan_voice tellan_phrases tellan_calls tellan_control
