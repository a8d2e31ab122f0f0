#!/usr/bin/env bash
# Builds the library's tests with a sanitizer and runs them: sanitize.sh address|thread
set -euo pipefail
kind=${1:?usage: sanitize.sh address|thread}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build-$kind
# Warnings are errors in the main build only: the sanitizers' instrumentation makes GCC warn of
# things it does not see otherwise.
# -O1 with line tables only: what the sanitizers' own documentation advises, and half the compile
# time of -O2 -g (a test file of ours took 24 s instead of 43 s under AddressSanitizer+UBSan).
flags="-O1 -g1 -DNDEBUG"
BUILD_DIR=$build "$root/scripts/build.sh" -DTELLAN_SANITIZE="$kind" -DTELLAN_BUILD_BENCH=OFF \
  -DTELLAN_BUILD_PLAYER=OFF -DTELLAN_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags"
cd "$build"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# Faults of third-party libraries that ASan sees through their use (scripts/asan-suppressions.txt).
export ASAN_OPTIONS="detect_leaks=1 suppressions=$root/scripts/asan-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
ctest --output-on-failure -j "${JOBS:-$(nproc)}"
