#!/usr/bin/env bash
# Installs the build (BUILD_DIR, default build/) into a temporary prefix and uses it as an
# application outside the tree would: builds examples/hello_ivr with find_package and with
# pkg-config and runs both, builds the README's first program from its code block and checks
# that it prints what the README says, registers the installed library in a private registry and drives it
# through the installed tellanctl, checks that every installed tool answers --help, and imports
# the installed Python module and runs examples/python/ivr.py on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/tellan-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log
prefix=$work/prefix

step() { echo "check-install: $1"; }
fail() {
  echo "check-install: FAILED: $1" >&2
  [ -s "$log" ] && tail -n 60 "$log" >&2
  exit 1
}
run() { "$@" >>"$log" 2>&1; }

step "building $build"
BUILD_DIR=$build run bash "$root/scripts/build.sh" || fail "the build"

step "installing into a temporary prefix"
run cmake --install "$build" --prefix "$prefix" || fail "cmake --install"
cd "$work"

# What must be there (GNUInstallDirs places; lib may be lib/<multiarch> on some prefixes).
libdir=$(dirname "$(find "$prefix" -name 'libtellanlib200.so' -print -quit)")
[ -L "$libdir/libtellanlib200.so" ] || fail "no libtellanlib200.so link"
soname=$(readelf -d "$libdir/libtellanlib200.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libtellanlib200.so.2" ] || fail "SONAME is '$soname'"
[ -e "$libdir/$soname" ] || fail "no $soname"
for f in include/tellanlib200/control/tellanlib200_ctrl.h bin/tellanctl bin/tellanconv \
  bin/tellanreg bin/tellandemo share/tellanlib200/firmware/box_pci.hex \
  share/tellanlib200/firmware/single_line_pci.hex; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -f "$libdir/cmake/TellanLib200/TellanLib200Config.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/tellanlib200.pc" ] || fail "no pkg-config file"
# Of the simulator, only its public far end.
[ "$(cd "$prefix/include" && find tellansim -type f 2>/dev/null)" = tellansim/far_end/far_end.h ] \
  || fail "simulator headers installed other than tellansim/far_end/far_end.h"
if [ -e "$build/tools/tellanstock/phrase_stock.stamp" ]; then
  [ -f "$prefix/share/tellanlib200/phrases/reais.wav" ] || fail "the phrase stock is not installed"
fi
if [ -x "$build/tellanplayer/tellanplayer" ]; then
  for f in bin/tellanplayer share/applications/tellanplayer.desktop \
    share/mime/packages/tellanplayer.xml; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
  done
  if command -v desktop-file-validate >/dev/null; then
    run desktop-file-validate "$prefix/share/applications/tellanplayer.desktop" \
      || fail "the player's desktop entry"
  fi
fi

# The example must build from the installed headers alone, warning-free.
flags="-Wall -Wextra -Wpedantic -Werror"
step "building examples/hello_ivr with find_package(TellanLib200)"
run cmake -S "$root/examples/hello_ivr" -B "$work/hello-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_CXX_FLAGS="$flags" \
  || fail "configuring the example"
run cmake --build "$work/hello-cmake" || fail "building the example"
"$work/hello-cmake/hello_ivr" >"$work/hello-cmake.out" 2>>"$log" || fail "hello_ivr (CMake build)"
grep -q "ports" "$work/hello-cmake.out" && grep -q "port 1: off hook" "$work/hello-cmake.out" \
  || { cat "$work/hello-cmake.out" >>"$log"; fail "hello_ivr printed no events"; }

step "building examples/hello_ivr with pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
run pkg-config --exists tellanlib200 || fail "pkg-config does not find tellanlib200"
pc_libdir=$(pkg-config --variable=libdir tellanlib200)
# shellcheck disable=SC2046,SC2086  # the flags are words
run ${CXX:-g++} -std=c++20 $flags "$root/examples/hello_ivr/main.cpp" -o "$work/hello-pc" \
  $(pkg-config --cflags --libs tellanlib200) -Wl,-rpath,"$pc_libdir" || fail "the pkg-config build"
"$work/hello-pc" >"$work/hello-pc.out" 2>>"$log" || fail "hello_ivr (pkg-config build)"
cmp -s "$work/hello-cmake.out" "$work/hello-pc.out" || fail "the two builds print differently"

# The README's first program, exactly as the README shows it, prints exactly what it says.
step "building and running the README's first program"
readme_block() {  # the first code block of language $2 ("" none) after the heading $1
  awk -v heading="$1" -v language="$2" '
    $0 == heading { after = 1; next }
    !after { next }
    /^```/ {
      if (inBlock) { if (capture) exit; inBlock = 0; next }
      inBlock = 1; capture = substr($0, 4) == language; next
    }
    capture { print }' "$root/README.md"
}
readme_block "## A first program" cpp >"$work/first.cpp"
readme_block "## A first program" "" >"$work/first.expected"
[ -s "$work/first.cpp" ] && [ -s "$work/first.expected" ] \
  || fail "the README's 'A first program' has no program or no output"
# shellcheck disable=SC2046,SC2086  # the flags are words
run ${CXX:-g++} -std=c++20 $flags "$work/first.cpp" -o "$work/first" \
  $(pkg-config --cflags --libs tellanlib200) -Wl,-rpath,"$pc_libdir" \
  || fail "the README's first program does not build"
phrases=$(pkg-config --variable=phrasesdir tellanlib200)
"$work/first" "$phrases/" >"$work/first.out" 2>>"$log" \
  || { cat "$work/first.out" >>"$log"; fail "the README's first program failed"; }
cmp -s "$work/first.out" "$work/first.expected" \
  || { diff "$work/first.expected" "$work/first.out" >>"$log"; fail "the README's first program printed otherwise"; }

step "the installed tools"
tools="tellanctl tellanconv tellanreg tellandemo"
[ -e "$prefix/bin/tellanplayer" ] && tools="$tools tellanplayer"
for tool in $tools; do
  "$prefix/bin/$tool" --help >"$work/help" 2>>"$log" || fail "$tool --help"
  grep -q "^usage: $tool" "$work/help" || fail "$tool --help prints no usage line"
done
# The installed demo finds the installed phrase stock beside it and runs its IVR.
"$prefix/bin/tellandemo" --out "$work/demo" >"$work/demo.out" 2>>"$log" || fail "tellandemo"
grep -q "port 5  OnAfterMakeCall  answered" "$work/demo.out" \
  || { cat "$work/demo.out" >>"$log"; fail "the installed demo did not run its calls"; }
# The installed library as an automation client finds it: registered in a private registry,
# created by its ProgID by the installed shell, on virtual time.
export XDG_DATA_HOME=$work/xdg
run "$prefix/bin/tellanreg" register "$libdir/$soname" || fail "tellanreg register"
printf 'set CardType 1\nStartTellanLib\nget PortsCount\nShutdownTellanLib\n' |
  TELLAN_RUNTIME=simulated "$prefix/bin/tellanctl" >"$work/ctl.out" 2>>"$log" \
  || fail "tellanctl through the registry"
grep -q "StartTellanLib -> 99" "$work/ctl.out" \
  || { cat "$work/ctl.out" >>"$log"; fail "the registered library did not start"; }

# The Python module (when the build made it): installed where Debian's python3 looks in a
# prefix, and the package's CMake files say so; the example IVR runs from the installed module
# and prints the installed demo's timeline.
if compgen -G "$build/python/tellanlib200*.so" >/dev/null; then
  step "the installed Python module"
  pydir=$prefix/lib/python3/dist-packages
  compgen -G "$pydir/tellanlib200*.so" >/dev/null || fail "the Python module is not in $pydir"
  grep -q 'TellanLib200_PYTHON_DIR "${PACKAGE_PREFIX_DIR}/lib/python3/dist-packages"' \
    "$libdir/cmake/TellanLib200/TellanLib200Config.cmake" \
    || fail "the CMake package does not name the Python module's folder"
  (cd "$work" && PYTHONPATH=$pydir python3 -c 'import tellanlib200, sys; sys.exit(0 if tellanlib200.__file__.startswith(sys.argv[1]) else 1)' "$pydir") \
    >>"$log" 2>&1 || fail "python3 does not import the installed module"
  (cd "$work" && PYTHONPATH=$pydir python3 "$root/examples/python/ivr.py" --out "$work/pydemo") \
    >"$work/pyivr.out" 2>>"$log" || { cat "$work/pyivr.out" >>"$log"; fail "examples/python/ivr.py"; }
  "$prefix/bin/tellandemo" --out "$work/pydemo" >"$work/demo2.out" 2>>"$log" || fail "tellandemo"
  cmp -s "$work/demo2.out" "$work/pyivr.out" \
    || { diff "$work/demo2.out" "$work/pyivr.out" >>"$log"; fail "ivr.py printed another timeline than tellandemo"; }
fi

step "ok"
