#!/usr/bin/env bash
# Installs what is missing, builds, and runs tellandemo (an IVR on the simulated boards and the
# virtual exchange; arguments go to it, e.g. --real-time). Only what the demo needs is built: the
# library's parts, tellandemo and the phrase stock (scripts/test.sh builds everything). The build
# shows one progress line; its full output goes to BUILD_DIR/build.log and is shown only when it
# fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"

# Measured from a fresh clone to the demo's first line, with the dependencies installed and no
# compiler cache, on a 2-core machine that a sanitizer build was sharing: 6 min 10 s, 369 s of it
# the 159 build steps.
first_build="6 minutes (159 steps: the library, tellandemo, the phrase stock spoken)"

mkdir -p "$build"
log=$build/build.log
# Ninja's "[done/total] ..." lines become one line that counts up (on a terminal), or a single
# line when the output is a file.
progress() {
  local line shown=""
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ -t 1 ] && [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\rdemo: building %s/%s ' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
      shown=1
    fi
  done
  [ -n "$shown" ] && printf '\n'
  return 0
}
if [ -x "$build/tools/tellandemo/tellandemo" ]; then
  echo "demo: building into $build (log: $log)"
else
  echo "demo: building the library, tellandemo and the phrase stock into $build (log: $log);"
  echo "demo: the first build takes about $first_build on a 2-core machine"
fi
: >"$log"
started=$SECONDS
if ! BUILD_DIR=$build BUILD_TARGETS=tellandemo "$root/scripts/build.sh" 2>&1 | progress; then
  echo "demo: the build failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi

echo "demo: built in $((SECONDS - started)) s"

exec "$build/tools/tellandemo/tellandemo" "$@"
