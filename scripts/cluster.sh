#!/usr/bin/env bash
# Several IVR instances behind Kamailio's dispatcher, on this machine (README, "More than one
# machine"):
#
#   bash scripts/cluster.sh start N PORT   Kamailio takes calls on 127.0.0.1:PORT and spreads them
#                                          over N instances (1-9). Instance I takes SIP on
#                                          127.0.0.1:PORT+10*I, RTP on PORT+100*I to PORT+100*I+99,
#                                          and runs scripts/cluster-ivr.tlc on two simulated box
#                                          boards (8 ports, group number 100). Prints each address
#                                          and returns once all of them answer OPTIONS.
#   bash scripts/cluster.sh stop           drains every instance (SIGTERM: new calls go
#                                          elsewhere, calls up end), then stops Kamailio
#   bash scripts/cluster.sh restart I      drains instance I and starts it again (or starts it, if
#                                          it is gone)
#   bash scripts/cluster.sh status         each process and what it answers to OPTIONS
#
# Environment:
#   TELLAN_CLUSTER_DIR       the cluster's folder: configurations, logs, process ids, Kamailio's
#                            run folder (default ${XDG_RUNTIME_DIR:-/tmp}/tellan-cluster-UID)
#   TELLANCTL                tellanctl (default build/tools/tellanctl/tellanctl)
#   TELLAN_STOCK_DIR         the phrase stock the IVR speaks from (default
#                            build/share/tellanlib200/phrases; without one it says nothing)
#   TELLAN_DRAIN_LIMIT       seconds a draining instance waits for its calls (default 60)
#   TELLAN_PING_INTERVAL     seconds between Kamailio's OPTIONS pings of an instance (default 1)
#   TELLAN_CLUSTER_LIFETIME  seconds after which everything is killed whatever happens (default:
#                            never); tests set it, so nothing outlives them
#
# Only the processes this script started (by the ids it wrote down) are ever signalled.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${TELLAN_CLUSTER_DIR:-${XDG_RUNTIME_DIR:-/tmp}/tellan-cluster-$(id -u)}
tellanctl=${TELLANCTL:-$root/build/tools/tellanctl/tellanctl}
stock=${TELLAN_STOCK_DIR:-$root/build/share/tellanlib200/phrases}
drain_limit=${TELLAN_DRAIN_LIMIT:-60}
ping_interval=${TELLAN_PING_INTERVAL:-1}
# What an instance may take beyond its drain limit to exit, and Kamailio to start or stop.
grace=10

usage() {
  echo "usage: cluster.sh start N PORT | stop | restart I | status" >&2
  exit 2
}
fail() {
  echo "cluster: $*" >&2
  exit 1
}

# The process of the id file $1 runs (a zombie nobody has reaped yet counts as ended).
alive() {
  local pid state
  [ -f "$1" ] && pid=$(cat "$1") && [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# "SIP/2.0 200" (the start of the status line) when 127.0.0.1:PORT answers an OPTIONS within a
# second, else nothing. The reply comes back to the socket's own port (rport).
options() {
  local fd msg reply=""
  exec {fd}<>"/dev/udp/127.0.0.1/$1" || return 0
  printf -v msg '%s\r\n' "OPTIONS sip:127.0.0.1:$1 SIP/2.0" \
    "Via: SIP/2.0/UDP 127.0.0.1:9;rport;branch=z9hG4bK$RANDOM$RANDOM" \
    "From: <sip:cluster@127.0.0.1>;tag=$RANDOM" "To: <sip:127.0.0.1:$1>" \
    "Call-ID: $RANDOM$RANDOM@cluster" "CSeq: 1 OPTIONS" "Max-Forwards: 70" "Content-Length: 0" ""
  # One datagram: dd gathers the whole text and writes it at once (bash's printf may write it a
  # line at a time); head reads the reply whole (bash's read would take one byte of it).
  printf '%s' "$msg" | dd bs=64k count=1 iflag=fullblock status=none 1>&"$fd" 2>/dev/null || true
  reply=$(timeout 1 head -c 12 <&"$fd" 2>/dev/null) || true
  exec {fd}>&-
  printf '%s' "$reply"
}

# Waits until 127.0.0.1:PORT answers OPTIONS with 200, at most SECONDS; false if the process
# whose id file is PIDFILE ends first.
wait_answer() {
  local port=$1 seconds=$2 pidfile=$3 until=$((SECONDS + $2))
  while [ $SECONDS -lt $until ]; do
    alive "$pidfile" || return 1
    [ "$(options "$port")" = "SIP/2.0 200 " ] && return 0
    sleep 0.2
  done
  return 1
}

# Waits up to SECONDS for the process of PIDFILE to end; true when it has.
wait_gone() {
  local until=$((SECONDS + $2))
  while alive "$1"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

# Stops the process of PIDFILE: SIGNAL first, SIGKILL after SECONDS. With "group", the signals go
# to the process group it leads (Kamailio's: its workers outlive a main process that is killed).
stop_process() {
  local pidfile=$1 signal=$2 seconds=$3 group=${4:-} target
  if alive "$pidfile"; then
    target=$(cat "$pidfile")
    [ "$group" = group ] && target="-$target"
    kill "-$signal" -- "$target" 2>/dev/null || true
    if ! wait_gone "$pidfile" "$seconds"; then
      echo "cluster: $(basename "$(dirname "$pidfile")")/$(basename "$pidfile") did not end in" \
        "${seconds} s; killed" >&2
      kill -KILL -- "$target" 2>/dev/null || true
      wait_gone "$pidfile" 5 || true
    fi
  fi
  rm -f "$pidfile"
}

start_instance() {
  local i=$1 port=$2 sip=$(($2 + 10 * $1)) rtp=$(($2 + 100 * $1))
  local d="$dir/instance-$i"
  mkdir -p "$d"
  cat >"$d/trunk.conf" <<EOF
# Instance $i of the cluster (scripts/cluster.sh): Kamailio on 127.0.0.1:$port sends it calls
# for the group number 100, which rings the first free of its 8 ports.
listen = 127.0.0.1:$sip
allow = 127.0.0.1/32
rtp-ports = $rtp-$((rtp + 99))
drain-limit = $drain_limit
group.100 = 1-8
EOF
  # The IVR's StockSigPath is ./phrases, its working folder being the instance's.
  rm -f "$d/phrases"
  [ -d "$stock" ] && ln -s "$stock" "$d/phrases"
  (cd "$d" && TELLAN_SIM_BOARDS=9080,9080 exec "$tellanctl" --direct --runtime=real --no-names \
    --sip "$d/trunk.conf" "$root/scripts/cluster-ivr.tlc") \
    >>"$d/out.log" 2>>"$d/err.log" </dev/null &
  echo $! >"$d/pid"
  if ! wait_answer "$sip" 30 "$d/pid"; then
    echo "cluster: instance $i (127.0.0.1:$sip) does not answer OPTIONS; its errors:" >&2
    tail -n 20 "$d/err.log" >&2 || true
    return 1
  fi
  echo "instance $i  sip:127.0.0.1:$sip  rtp $rtp-$((rtp + 99))  pid $(cat "$d/pid")"
}

start() {
  local n=$1 port=$2
  [[ $n =~ ^[1-9]$ ]] || fail "N is 1 to 9 instances, not '$n'"
  if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1024 ] || [ $((port + 100 * n + 99)) -gt 65535 ]; then
    fail "PORT must be 1024 or more, with room for the instances' ports above it"
  fi
  command -v kamailio >/dev/null || fail "kamailio is not installed (scripts/install-deps.sh)"
  [ -x "$tellanctl" ] || fail "no tellanctl at $tellanctl (build it, or set TELLANCTL)"
  for f in "$dir"/kamailio.pid "$dir"/instance-*/pid; do
    if alive "$f"; then fail "a cluster runs already in $dir (cluster.sh stop)"; fi
  done
  mkdir -p "$dir"
  rm -rf "$dir"/instance-* "$dir/kamailio" "$dir/kamailio.log"
  printf 'instances=%s\nport=%s\n' "$n" "$port" >"$dir/cluster.env"
  if [ -n "${TELLAN_CLUSTER_LIFETIME:-}" ]; then
    # The safety net: killed after its lifetime, stopped or not (a test that died midway). The
    # watchdog's own shell expands its arguments, hence the single quotes; stopped, it takes its
    # sleep with it.
    # shellcheck disable=SC2016
    nohup bash -c 'trap "kill \$nap 2>/dev/null; exit 0" TERM; sleep "$1" & nap=$!; wait $nap
      [ -f "$2/kamailio.pid" ] && kill -KILL -- "-$(cat "$2/kamailio.pid")" 2>/dev/null
      for f in "$2"/instance-*/pid; do
        [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null; done' watchdog \
      "$TELLAN_CLUSTER_LIFETIME" "$dir" >/dev/null 2>&1 &
    echo $! >"$dir/watchdog.pid"
  fi
  : >"$dir/dispatcher.list"
  for ((i = 1; i <= n; i++)); do
    if ! start_instance "$i" "$port"; then
      stop
      exit 1
    fi
    echo "1 sip:127.0.0.1:$((port + 10 * i))" >>"$dir/dispatcher.list"
  done
  mkdir -p "$dir/kamailio"
  # In a process group of its own, which it leads: its workers are stopped with it.
  setsid kamailio -DD -E -f "$root/deploy/kamailio/kamailio.cfg" -Y "$dir/kamailio" \
    -A "LISTEN=udp:127.0.0.1:$port" -A "DISPATCHER_LIST=\"$dir/dispatcher.list\"" \
    -A "PING_INTERVAL=$ping_interval" >"$dir/kamailio.log" 2>&1 </dev/null &
  echo $! >"$dir/kamailio.pid"
  if ! wait_answer "$port" "$grace" "$dir/kamailio.pid"; then
    echo "cluster: Kamailio does not answer on 127.0.0.1:$port; its log:" >&2
    grep -v ' INFO: ' "$dir/kamailio.log" | tail -n 20 >&2 || true
    stop
    exit 1
  fi
  echo "kamailio    sip:127.0.0.1:$port  pid $(cat "$dir/kamailio.pid")  (calls to sip:100@127.0.0.1:$port)"
}

stop() {
  # The instances first, all at once: each drains while Kamailio still carries its calls' BYEs.
  for f in "$dir"/instance-*/pid; do
    if alive "$f"; then kill -TERM "$(cat "$f")" 2>/dev/null || true; fi
  done
  for f in "$dir"/instance-*/pid; do
    [ -f "$f" ] && stop_process "$f" TERM $((drain_limit + grace))
  done
  stop_process "$dir/kamailio.pid" TERM "$grace" group
  stop_process "$dir/watchdog.pid" TERM 1
  echo "cluster: stopped"
}

restart() {
  local i=$1
  [ -f "$dir/cluster.env" ] || fail "no cluster in $dir"
  local port
  port=$(sed -n 's/^port=//p' "$dir/cluster.env")
  if ! [[ $i =~ ^[1-9]$ ]] || [ ! -d "$dir/instance-$i" ]; then fail "no instance '$i'"; fi
  stop_process "$dir/instance-$i/pid" TERM $((drain_limit + grace))
  start_instance "$i" "$port"
}

status() {
  [ -f "$dir/cluster.env" ] || fail "no cluster in $dir"
  local port n
  port=$(sed -n 's/^port=//p' "$dir/cluster.env")
  n=$(sed -n 's/^instances=//p' "$dir/cluster.env")
  for ((i = 1; i <= n; i++)); do
    local f="$dir/instance-$i/pid" state="gone"
    alive "$f" && state="pid $(cat "$f"), OPTIONS: $(options $((port + 10 * i)))"
    echo "instance $i  sip:127.0.0.1:$((port + 10 * i))  $state"
  done
  local state="gone"
  alive "$dir/kamailio.pid" && state="pid $(cat "$dir/kamailio.pid"), OPTIONS: $(options "$port")"
  echo "kamailio    sip:127.0.0.1:$port  $state"
}

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 1 ] || usage; stop ;;
  restart) [ $# -eq 2 ] || usage; restart "$2" ;;
  status) [ $# -eq 1 ] || usage; status ;;
  *) usage ;;
esac
