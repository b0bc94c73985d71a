#!/usr/bin/env bash
# Shaped links on real TCP: two network namespaces (a client and a server
# side), each with a tap device on a vde switch of its own, the two switches
# joined by wirefilter, which adds the profile's delay, bandwidth limits and
# loss (this kernel has no netem). Needs root, network namespaces,
# /dev/net/tun and Debian's vde2.
#
#   bash scripts/shape.sh available      exits 0, or prints why not and exits 1
#   bash scripts/shape.sh up NAME PROFILE
#       makes the namespaces NAME-c and NAME-s (client 10.200.0.1, server
#       10.200.0.2, loopback up in both) joined by a link of PROFILE; prints
#       "client NS", "server NS", "server_ip IP"
#   bash scripts/shape.sh set NAME PROFILE   changes the link's profile
#   bash scripts/shape.sh cut NAME   the link stops carrying packets, as a
#       radio link that drops: the wirefilter stops, both sides keep their
#       devices and addresses, open connections hear nothing more
#   bash scripts/shape.sh mend NAME  the link carries packets again, with the
#       profile it had
#   bash scripts/shape.sh down NAME          removes everything of NAME
#
# Profiles (round trip, down / up, loss on each direction):
#   4g     50 ms, 20 / 5 Mbit/s
#   3g     150 ms, 2 / 0.5 Mbit/s, 1 %
#   lossy  80 ms, 10 / 10 Mbit/s, 3 %
#   none   no shaping (the tap devices and switches only)
# Run programs on either side with: ip netns exec NAME-c COMMAND ...
set -euo pipefail

die() { echo "shape.sh: $*" >&2; exit 1; }

available() {
  [ "$(id -u)" -eq 0 ] || { echo "not root (network namespaces need it)"; return 1; }
  for c in ip vde_switch wirefilter; do
    command -v "$c" >/dev/null 2>&1 || { echo "$c is not installed (Debian packages iproute2 and vde2)"; return 1; }
  done
  [ -c /dev/net/tun ] || { echo "no /dev/net/tun"; return 1; }
  local probe="parents-probe-$$"
  if ! ip netns add "$probe" 2>/dev/null; then echo "network namespaces are refused here"; return 1; fi
  ip netns del "$probe" 2>/dev/null || true
  return 0
}

# wirefilter's options for a profile; the link runs client (left) to server
# (right), so LR is the uplink and RL the downlink.
profile_args() {
  case $1 in
    4g) echo "-d 25 -b LR625000 -b RL2500000" ;;
    3g) echo "-d 75 -b LR62500 -b RL250000 -l 1" ;;
    lossy) echo "-d 40 -b 1250000 -l 3" ;;
    none) echo "" ;;
    *) die "unknown profile $1 (4g, 3g, lossy, none)" ;;
  esac
}

dir_of() { echo "/tmp/parents-shape-$1"; }

start_filter() {
  local name=$1 profile=$2 dir
  dir=$(dir_of "$name")
  # shellcheck disable=SC2046
  wirefilter -v "$dir/switch-c:$dir/switch-s" $(profile_args "$profile") --daemon --pidfile "$dir/filter.pid" \
    </dev/null >/dev/null 2>&1
  for _ in $(seq 1 100); do [ -s "$dir/filter.pid" ] && break; sleep 0.02; done
  [ -s "$dir/filter.pid" ] || die "wirefilter did not start"
  echo "$profile" > "$dir/profile"
}

stop_pidfile() {
  local file=$1 pid
  [ -s "$file" ] || return 0
  pid=$(cat "$file")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do [ -d "/proc/$pid" ] || break; [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break; sleep 0.01; done
  rm -f "$file"
}

wait_link() {
  local name=$1 out
  # the switches learn the two addresses with the first packets; a refused
  # connection proves the link carries them too
  for _ in $(seq 1 30); do
    out=$(timeout 2 ip netns exec "$name-c" bash -c 'exec 3<>/dev/tcp/10.200.0.2/9' 2>&1) && return 0
    case $out in *refused*) return 0 ;; esac
    sleep 0.1
  done
  die "the shaped link does not carry packets"
}

up() {
  local name=$1 profile=$2 dir
  available >/dev/null || die "$(available)"
  profile_args "$profile" >/dev/null
  dir=$(dir_of "$name")
  mkdir -p "$dir"
  ip netns add "$name-c"
  ip netns add "$name-s"
  local side
  for side in c s; do
    # a tap device created inside its namespace by the switch that owns it
    ip netns exec "$name-$side" vde_switch -t "tap-$side" -s "$dir/switch-$side" --daemon \
      --pidfile "$dir/switch-$side.pid" </dev/null >/dev/null 2>&1
  done
  for _ in $(seq 1 100); do
    ip netns exec "$name-c" ip link show tap-c >/dev/null 2>&1 && ip netns exec "$name-s" ip link show tap-s \
      >/dev/null 2>&1 && break
    sleep 0.02
  done
  ip netns exec "$name-c" ip addr add 10.200.0.1/24 dev tap-c
  ip netns exec "$name-s" ip addr add 10.200.0.2/24 dev tap-s
  for side in c s; do
    ip netns exec "$name-$side" ip link set "tap-$side" up
    ip netns exec "$name-$side" ip link set lo up
  done
  start_filter "$name" "$profile"
  wait_link "$name"
  echo "client $name-c"
  echo "server $name-s"
  echo "server_ip 10.200.0.2"
}

set_profile() {
  local name=$1 profile=$2
  stop_pidfile "$(dir_of "$name")/filter.pid"
  start_filter "$name" "$profile"
  wait_link "$name"
}

cut() {
  local dir
  dir=$(dir_of "$1")
  [ -s "$dir/profile" ] || die "no link named $1"
  stop_pidfile "$dir/filter.pid"
}

mend() {
  local dir
  dir=$(dir_of "$1")
  [ -s "$dir/profile" ] || die "no link named $1"
  [ -s "$dir/filter.pid" ] && return 0
  start_filter "$1" "$(cat "$dir/profile")"
  wait_link "$1"
}

down() {
  local name=$1 dir
  dir=$(dir_of "$name")
  stop_pidfile "$dir/filter.pid"
  stop_pidfile "$dir/switch-c.pid"
  stop_pidfile "$dir/switch-s.pid"
  ip netns del "$name-c" 2>/dev/null || true
  ip netns del "$name-s" 2>/dev/null || true
  rm -rf "$dir"
}

case ${1:-} in
  available) available ;;
  up) [ $# -eq 3 ] || die "usage: shape.sh up NAME PROFILE"; up "$2" "$3" ;;
  set) [ $# -eq 3 ] || die "usage: shape.sh set NAME PROFILE"; set_profile "$2" "$3" ;;
  cut) [ $# -eq 2 ] || die "usage: shape.sh cut NAME"; cut "$2" ;;
  mend) [ $# -eq 2 ] || die "usage: shape.sh mend NAME"; mend "$2" ;;
  down) [ $# -eq 2 ] || die "usage: shape.sh down NAME"; down "$2" ;;
  *) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
