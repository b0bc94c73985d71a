#!/usr/bin/env bash
# Installs the Debian packages the build needs, but only when one is missing.
#   bash scripts/deps.sh                  the packages of the build and tests
#   bash scripts/deps.sh --arch A PKG...  the given packages, with the foreign
#                                         architecture A added first (multiarch)
set -euo pipefail
arch=""
if [ "${1:-}" = "--arch" ]; then
  arch=$2
  shift 2
fi
pkgs=(cmake g++ make pkg-config libsqlite3-dev libsqlitecpp-dev libcurl4-openssl-dev
      rapidjson-dev libjansson-dev libminizip-dev zlib1g-dev libgtest-dev libgmock-dev
      libbenchmark-dev libcpp-httplib-dev openjdk-17-jdk-headless junit5 sqlite3 time)
missing=()
# clang with its sanitizer and libFuzzer runtimes (test-clang.sh, fuzz.sh);
# zone data for the date tests.
pkgs+=(clang libclang-rt-dev tzdata)
# The layer-lines test (tests/layers) and the arm64 script's test list.
pkgs+=(python3)
# The week as a page: Chart.js inlined into it at build time; the browser
# test opens it in headless Chromium with a Korean font.
pkgs+=(libjs-chart.js chromium fonts-nanum)
# The front server and shaped links of the edge tests and the network
# benchmark (scripts/edge.sh, scripts/shape.sh): nginx, certificates made with
# openssl, network namespaces, vde switches and wirefilter, curl for the floor.
pkgs+=(nginx openssl libssl-dev iproute2 vde2 curl)
if [ "$#" -gt 0 ]; then pkgs=("$@"); fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # One installer at a time: parallel builds on one machine share dpkg's lock.
  exec 9>/tmp/parents-apt.lock
  flock 9
  if [ -n "$arch" ]; then
    dpkg --print-foreign-architectures | grep -qx "$arch" || $SUDO dpkg --add-architecture "$arch"
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
  flock -u 9
fi
