#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the demo need and the
# machine does not have yet. Idempotent and quiet when everything is present; needs root
# (or sudo) only when something is missing. When another program holds the package lock
# (unattended upgrades, another apt), it waits for it, at most TELLAN_APT_WAIT seconds (600).
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgsm1-dev libgsm-tools libspandsp-dev libspeexdsp-dev libsndfile1-dev libre-dev sip-tester baresip-core kamailio
  sox espeak-ng
  qt6-base-dev libsdl2-dev xvfb xauth fonts-dejavu-core
  clang libclang-rt-14-dev clang-format-14
  pybind11-dev python3-dev python3-pytest python3-numpy
  libcpp-httplib-dev python3-prometheus-client
)
# More, for one run: CI adds the browser that opens the ports' page (a few minutes to install,
# so not for every first build; without it that one test is skipped with its reason).
read -r -a extra <<<"${TELLAN_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# The process that holds one of the package system's locks, as "PID (NAME)", or nothing. apt and
# dpkg take POSIX locks, which /proc/locks lists by inode.
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
lock_holder() {
  local f inode pid
  for f in "${locks[@]}"; do
    [ -e "$f" ] || continue
    inode=$(stat -c %i "$f")
    pid=$(awk -v inode="$inode" '$0 !~ /->/ { n = split($6, id, ":"); if (id[n] == inode) { print $5; exit } }' /proc/locks)
    if [ -n "$pid" ]; then
      printf '%s (%s, on %s)' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo gone)" "$f"
      return
    fi
  done
}
wait_limit=${TELLAN_APT_WAIT:-600}
waited=0
while holder=$(lock_holder) && [ -n "$holder" ]; do
  if [ "$waited" -ge "$wait_limit" ]; then
    echo "install-deps: the package lock is still held by process $holder after ${wait_limit} s;" \
      "try again when it is done (TELLAN_APT_WAIT sets the wait)" >&2
    exit 1
  fi
  [ "$waited" -eq 0 ] && echo "install-deps: waiting for the package lock, held by process" \
    "$holder (at most ${wait_limit} s)"
  sleep 5
  waited=$((waited + 5))
done
# apt itself waits too, for a lock taken between the check above and its start.
apt=(apt-get -o DPkg::Lock::Timeout="$((wait_limit - waited > 60 ? wait_limit - waited : 60))")
$sudo "${apt[@]}" update -qq </dev/null
$sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
