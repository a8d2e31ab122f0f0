#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (-fsanitize=fuzzer,address,undefined) in
# their own build folder and runs each one for a while, starting from its seed corpus:
#
#   fuzz.sh [SECONDS [HARNESS...]]      SECONDS per harness (default 5); all harnesses by default
#
# New inputs a run finds go to <build>/fuzz-corpus/<harness>/, never into the repository. A
# harness that crashes or breaks one of its checks stops the script with its report and leaves
# the input as <build>/fuzz-corpus/crash-* (or leak-*, timeout-*). FUZZ_BUILD_DIR names the build
# folder (default build-fuzz/); FUZZ_ARGS adds libFuzzer options (-jobs=1 -workers=1, ...).
set -euo pipefail
seconds=${1:-5}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
# -O1 with line tables only, as fuzzing builds usually are: quick to build, and every report
# still names its lines.
flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DTELLAN_BUILD_FUZZ=ON -DTELLAN_BUILD_BENCH=OFF -DTELLAN_BUILD_PLAYER=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target fuzzers

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzzer.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
work=$build/fuzz-corpus
for harness in "${harnesses[@]}"; do
  mkdir -p "$work/$harness"
  echo "fuzz: $harness for $seconds s"
  # Run inside the work folder, so whatever a harness might leave lands there.
  status=0
  (cd "$work" && "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_ARGS:-} \
    "$work/$harness" "$root/fuzz/corpus/$harness" >"$work/$harness.log" 2>&1) || status=$?
  if [ $status -ne 0 ]; then
    tail -n 80 "$work/$harness.log"
    echo "fuzz: $harness failed (status $status); its log is $work/$harness.log"
    exit $status
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$harness.log" || true
done
