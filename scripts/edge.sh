#!/usr/bin/env bash
# The front server of the test rig: Debian's nginx as a TLS reverse proxy in
# front of the sandbox's three servers, as a production deployment has it
# (gzip for JSON, keep-alive to the client, HTTP/1.1 with kept connections to
# the sandbox, an upload limit that fits the media), with certificates made
# here with openssl. Never a system service: each start is a process of its
# own with its own folder, on free ports, stopped by `stop` or when the
# process that started it is gone.
#
#   bash scripts/edge.sh available
#       prints nothing and exits 0 when nginx and openssl are there; else
#       prints why not and exits 1
#   bash scripts/edge.sh certs DIR [IP...]
#       makes (once) in DIR a test CA (ca.pem) and the server certificates
#       good, selfsigned, expired, wronghost and untrusted (NAME.pem and
#       NAME.key); good names localhost, 127.0.0.1 and every IP given
#   bash scripts/edge.sh start DIR CERTS CERT PROCEDURE API WEB [options]
#       starts nginx with its configuration, log and pid in DIR (made if
#       missing), serving certificate CERT of the folder CERTS in front of
#       the sandbox's three base URLs; prints one line per server
#       ("procedure https://HOST:PORT", ...) and "log FILE"
#       options: --host H (the name the URLs carry, default 127.0.0.1),
#                --listen IP (default 127.0.0.1), --no-gzip,
#                --parent PID (stop once that process is gone)
#   bash scripts/edge.sh stop DIR
#
# The access log has one line per request (the address without its query,
# which may carry the sign-in's password):
#   connection requests-on-it ssl-reused(r/.) protocol "method path version" status
#   request-length bytes-sent body-bytes-sent gzip-ratio server-port time
set -euo pipefail

die() { echo "edge.sh: $*" >&2; exit 1; }

available() {
  command -v nginx >/dev/null 2>&1 || { echo "nginx is not installed (Debian package nginx)"; return 1; }
  command -v openssl >/dev/null 2>&1 || { echo "openssl is not installed (Debian package openssl)"; return 1; }
  return 0
}

# key and certificate signing request for CN=localhost (names in $2)
request() {
  local dir=$1 name=$2
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/$name.key" -out "$dir/$name.csr" -subj "/CN=localhost" 2>/dev/null
}

certs() {
  local dir=$1; shift
  mkdir -p "$dir"
  [ -s "$dir/good.pem" ] && [ -s "$dir/untrusted.pem" ] && return 0
  local lock="$dir/.lock"
  exec 8>"$lock"
  flock 8
  if [ -s "$dir/good.pem" ] && [ -s "$dir/untrusted.pem" ]; then flock -u 8; return 0; fi
  local names="DNS:localhost,IP:127.0.0.1"
  for ip in "$@"; do names="$names,IP:$ip"; done
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > "$dir/good.ext"
  printf 'subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$dir/wronghost.ext"
  for ca in ca otherca; do
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
      -keyout "$dir/$ca.key" -out "$dir/$ca.pem" -subj "/CN=Parents test $ca" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  done
  request "$dir" good
  openssl x509 -req -in "$dir/good.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 825 -extfile "$dir/good.ext" -out "$dir/good.pem" 2>/dev/null
  request "$dir" wronghost
  openssl x509 -req -in "$dir/wronghost.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 825 -extfile "$dir/wronghost.ext" -out "$dir/wronghost.pem" 2>/dev/null
  request "$dir" untrusted
  openssl x509 -req -in "$dir/untrusted.csr" -CA "$dir/otherca.pem" -CAkey "$dir/otherca.key" -CAcreateserial \
    -days 825 -extfile "$dir/good.ext" -out "$dir/untrusted.pem" 2>/dev/null
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 825 \
    -keyout "$dir/selfsigned.key" -out "$dir/selfsigned.pem" -subj "/CN=localhost" \
    -addext "subjectAltName=$names" 2>/dev/null
  # An expired one needs dates in the past, which only `openssl ca` sets.
  mkdir -p "$dir/ca.db/new"
  : > "$dir/ca.db/index.txt"
  echo 1000 > "$dir/ca.db/serial"
  cat > "$dir/ca.cnf" <<EOF
[ca]
default_ca = edge
[edge]
database = $dir/ca.db/index.txt
new_certs_dir = $dir/ca.db/new
serial = $dir/ca.db/serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
EOF
  request "$dir" expired
  openssl ca -batch -notext -config "$dir/ca.cnf" -cert "$dir/ca.pem" -keyfile "$dir/ca.key" \
    -in "$dir/expired.csr" -out "$dir/expired.pem" -startdate 20200101000000Z -enddate 20200201000000Z \
    -extfile "$dir/good.ext" >/dev/null 2>&1
  for n in good wronghost untrusted selfsigned expired; do
    [ -s "$dir/$n.pem" ] || die "could not make the certificate $n"
  done
  flock -u 8
}

# A free TCP port: one the kernel hands out for a moment (nginx binds it
# right after; a start that loses the race is tried again).
free_port() {
  local ip=$1
  python3 - "$ip" <<'EOF' 2>/dev/null || shuf -i 20000-60000 -n 1
import socket, sys
s = socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1]); s.close()
EOF
}

# host:port of an http://host:port base URL
upstream_of() { local u=${1#http://}; echo "${u%%/*}"; }

write_config() {
  local dir=$1 certs=$2 cert=$3 listen=$4 gzip=$5
  shift 5
  local -a names=(procedure api web) ups=("$1" "$2" "$3") ports=("$4" "$5" "$6") host=$7
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  {
    echo "$user_line"
    echo "worker_processes 1;"
    echo "pid $dir/nginx.pid;"
    echo "error_log $dir/error.log warn;"
    echo "events { worker_connections 512; }"
    echo "http {"
    echo "  log_format edge '\$connection \$connection_requests \$ssl_session_reused \$ssl_protocol \"\$request_method \$uri \$server_protocol\" \$status \$request_length \$bytes_sent \$body_bytes_sent \$gzip_ratio \$server_port \$request_time';"
    echo "  access_log $dir/access.log edge;"
    for t in client_body proxy fastcgi uwsgi scgi; do echo "  ${t}_temp_path $dir/tmp/$t;"; done
    echo "  client_max_body_size 256m;"
    echo "  keepalive_timeout 75s;"
    echo "  keepalive_requests 10000;"
    echo "  ssl_protocols TLSv1.2 TLSv1.3;"
    echo "  ssl_session_cache shared:edge:1m;"
    echo "  ssl_session_timeout 10m;"
    echo "  ssl_certificate $certs/$cert.pem;"
    echo "  ssl_certificate_key $certs/$cert.key;"
    echo "  gzip $gzip;"
    echo "  gzip_types application/json text/plain;"
    echo "  gzip_proxied any;"
    echo "  gzip_min_length 256;"
    echo "  proxy_http_version 1.1;"
    echo "  proxy_set_header Connection \"\";"
    # the sandbox answers uncompressed; this server compresses for the client
    # and writes its own public addresses into the answers
    echo "  proxy_set_header Accept-Encoding \"\";"
    echo "  proxy_read_timeout 300s;"
    echo "  sub_filter_types application/json;"
    echo "  sub_filter_once off;"
    for i in 0 1 2; do
      echo "  upstream sandbox_${names[$i]} { server $(upstream_of "${ups[$i]}"); keepalive 4; }"
    done
    for i in 0 1 2; do
      echo "  server {"
      echo "    listen $listen:${ports[$i]} ssl;"
      echo "    server_name $host;"
      # redirections for the download tests: up to https, down to http
      echo "    location /__edge/redirect-https/ { rewrite ^/__edge/redirect-https(/.*)\$ https://$host:${ports[$i]}\$1 redirect; }"
      echo "    location /__edge/redirect-http/ { rewrite ^/__edge/redirect-http(/.*)\$ ${ups[$i]}\$1 redirect; }"
      echo "    location / {"
      echo "      proxy_pass http://sandbox_${names[$i]};"
      for j in 0 1 2; do
        echo "      sub_filter '${ups[$j]}' 'https://$host:${ports[$j]}';"
      done
      echo "    }"
      echo "  }"
    done
    echo "}"
  } > "$dir/nginx.conf"
}

start() {
  local dir=$1 certs=$2 cert=$3 proc=$4 api=$5 web=$6
  shift 6
  local host=127.0.0.1 listen=127.0.0.1 gzip=on parent=""
  while [ $# -gt 0 ]; do
    case $1 in
      --host) host=$2; shift 2 ;;
      --listen) listen=$2; shift 2 ;;
      --no-gzip) gzip=off; shift ;;
      --parent) parent=$2; shift 2 ;;
      *) die "unknown option $1" ;;
    esac
  done
  available >/dev/null || die "$(available)"
  [ -s "$certs/$cert.pem" ] || die "no certificate $certs/$cert.pem (run: edge.sh certs $certs)"
  mkdir -p "$dir/tmp"
  local attempt p1 p2 p3
  for attempt in 1 2 3 4 5; do
    p1=$(free_port "$listen"); p2=$(free_port "$listen"); p3=$(free_port "$listen")
    write_config "$dir" "$certs" "$cert" "$listen" "$gzip" "$proc" "$api" "$web" "$p1" "$p2" "$p3" "$host"
    rm -f "$dir/nginx.pid"
    if nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" 2>>"$dir/error.log"; then
      for _ in $(seq 1 100); do [ -s "$dir/nginx.pid" ] && break; sleep 0.05; done
      [ -s "$dir/nginx.pid" ] && break
    fi
    [ "$attempt" -eq 5 ] && die "nginx did not start: $(tail -3 "$dir/error.log")"
  done
  if [ -n "$parent" ]; then
    # stops the server once its starter is gone, so a crashed test leaves
    # no server behind
    local pid
    pid=$(cat "$dir/nginx.pid")
    ( trap '' HUP; while alive "$parent" && alive "$pid"; do sleep 1; done
      kill "$pid" 2>/dev/null || true ) </dev/null >/dev/null 2>&1 &
  fi
  echo "procedure https://$host:$p1"
  echo "api https://$host:$p2"
  echo "web https://$host:$p3"
  echo "log $dir/access.log"
}

alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

stop() {
  local dir=$1
  [ -s "$dir/nginx.pid" ] || return 0
  local pid
  pid=$(cat "$dir/nginx.pid")
  kill -TERM "$pid" 2>/dev/null || true
  # gone, or a zombie that the process reaper has not collected yet
  for _ in $(seq 1 200); do alive "$pid" || break; sleep 0.01; done
  if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -f "$dir/nginx.pid"
}

case ${1:-} in
  available) available ;;
  certs) [ $# -ge 2 ] || die "usage: edge.sh certs DIR [IP...]"; shift; certs "$@" ;;
  start) [ $# -ge 7 ] || die "usage: edge.sh start DIR CERTS CERT PROCEDURE API WEB [options]"; shift; start "$@" ;;
  stop) [ $# -eq 2 ] || die "usage: edge.sh stop DIR"; stop "$2" ;;
  *) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
