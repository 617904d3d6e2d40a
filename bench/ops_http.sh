#!/usr/bin/env bash
# Requests per second of clicker-ops on loopback with keep-alive, next to
# nginx serving the same configuration document in the same run:
# /config answered in full (200) and as not modified (304, If-None-Match),
# and /health (204), each at 4 and 16 connections, measured with wrk; also
# the CPU time each server spent per request.
# Goal for the 304 path: at least 50,000 requests/s and within 2x of nginx.
#
#   bench/ops_http.sh [BUILD_DIR]           the measurement (OPS_BENCH_SECONDS per run, default 5)
#   bench/ops_http.sh --smoke [BUILD_DIR]   start both servers, check every answer, stop
#
# nginx runs as an ordinary process with a private configuration in a
# temporary folder (as nobody when the script runs as root). Both servers
# listen on loopback only and are stopped when the script ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
seconds="${OPS_BENCH_SECONDS:-5}"
ops_bin="$build/clicker-ops"
nginx_bin="${NGINX:-/usr/sbin/nginx}"
[ -x "$ops_bin" ] || { echo "no $ops_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$nginx_bin" ] || { echo "no nginx at $nginx_bin (Debian package nginx, in tools/packages.txt)" >&2; exit 1; }
if [ "$smoke" = 0 ]; then command -v wrk >/dev/null || { echo "no wrk (Debian package wrk)" >&2; exit 1; }; fi

work="$(mktemp -d)"
chmod 755 "$work"
ops_pid=""
nginx_pid=""
cleanup() {
  [ -n "$ops_pid" ] && kill "$ops_pid" 2>/dev/null && wait "$ops_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() {  # URL: until it answers, for at most 10 s
  for _ in $(seq 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  return 1
}
status_of() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
etag_of() { curl -s -D - -o /dev/null "$1" | tr -d '\r' | awk 'tolower($1) == "etag:" { print $2 }'; }

# clicker-ops, its request log in the work folder.
"$ops_bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/ops-data" --config "$root/ops/config.example.json" \
  > "$work/ops.log" 2>&1 &
ops_pid=$!
for _ in $(seq 100); do
  ops_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/ops.log")"
  [ -n "$ops_port" ] && break
  sleep 0.1
done
[ -n "${ops_port:-}" ] || { cat "$work/ops.log" >&2; exit 1; }
ops="http://127.0.0.1:$ops_port"
wait_for "$ops/health"

# nginx, serving the very document clicker-ops serves.
mkdir -p "$work/nginx/www" "$work/nginx/temp"
curl -s "$ops/config" > "$work/nginx/www/config"
nginx_port="$(free_port)"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log combined buffer=64k;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /config { default_type application/json; alias $work/nginx/www/config; }
    location = /health { return 204; }
  }
}
CONF
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work/nginx"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
"${as_user[@]}" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
nginx="http://127.0.0.1:$nginx_port"
wait_for "$nginx/health"

ops_etag="$(etag_of "$ops/config")"
nginx_etag="$(etag_of "$nginx/config")"

# Every answer the measurement relies on, for both servers.
check() {  # WANTED ARGS...
  local wanted="$1"; shift
  local got; got="$(status_of "$@")"
  [ "$got" = "$wanted" ] || { echo "expected $wanted, got $got: $*" >&2; exit 1; }
}
check 204 "$ops/health"
check 200 "$ops/config"
check 304 -H "If-None-Match: $ops_etag" "$ops/config"
check 204 "$nginx/health"
check 200 "$nginx/config"
check 304 -H "If-None-Match: $nginx_etag" "$nginx/config"
cmp -s <(curl -s "$ops/config") <(curl -s "$nginx/config") || { echo "the two servers serve different documents" >&2; exit 1; }
if [ "$smoke" = 1 ]; then
  echo "clicker-ops on $ops_port and nginx on $nginx_port answer every benchmarked request"
  exit 0
fi

# CPU time a server spent, in clock ticks, over all its threads and worker
# processes: per request it holds up better than requests/s on a busy machine.
ticks=$(getconf CLK_TCK)
cpu_of() {  # PID...
  local total=0 pid
  for pid in "$@"; do
    total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") ))
  done
  echo "$total"
}
nginx_pids() { echo "$nginx_pid" $(ps -o pid= --ppid "$nginx_pid"); }
per_request() {  # TICKS REQUESTS_PER_SECOND: microseconds of CPU per request
  awk -v t="$1" -v r="$2" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", (r > 0 ? t / hz * 1e6 / (r * s) : 0) }'
}

rps() {  # CONNECTIONS URL [HEADER]
  local connections="$1" url="$2" header="${3:-}"
  local threads=$(( connections < 4 ? connections : 4 ))
  local args=(-t "$threads" -c "$connections" -d "${seconds}s")
  [ -n "$header" ] && args+=(-H "$header")
  local out; out="$(wrk "${args[@]}" "$url")"
  if grep -q "Non-2xx or 3xx" <<<"$out"; then echo "errors from $url: $out" >&2; exit 1; fi
  awk '/^Requests\/sec:/ { printf "%d", $2 }' <<<"$out"
}

echo "clicker-ops $ops vs nginx $nginx, ${seconds} s per run, keep-alive, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-12s %5s %14s %14s %10s %12s %12s\n' "request" "conns" "clicker-ops/s" "nginx/s" "nginx/ops" "ops us/req" "nginx us/req"
goal=ok
for connections in 4 16; do
  for what in config-200 config-304 health; do
    case "$what" in
      config-200) ops_args=("$ops/config"); nginx_args=("$nginx/config") ;;
      config-304) ops_args=("$ops/config" "If-None-Match: $ops_etag"); nginx_args=("$nginx/config" "If-None-Match: $nginx_etag") ;;
      health) ops_args=("$ops/health"); nginx_args=("$nginx/health") ;;
    esac
    before="$(cpu_of "$ops_pid")"; a="$(rps "$connections" "${ops_args[@]}")"; ops_cpu=$(( $(cpu_of "$ops_pid") - before ))
    before="$(cpu_of $(nginx_pids))"; b="$(rps "$connections" "${nginx_args[@]}")"; nginx_cpu=$(( $(cpu_of $(nginx_pids)) - before ))
    ratio="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')"
    printf '%-12s %5d %14d %14d %10s %12s %12s\n' "$what" "$connections" "$a" "$b" "$ratio" \
      "$(per_request "$ops_cpu" "$a")" "$(per_request "$nginx_cpu" "$b")"
    if [ "$what" = config-304 ]; then
      awk -v a="$a" -v r="$ratio" 'BEGIN { exit !(a >= 50000 && r <= 2.0) }' || goal=missed
    fi
  done
done
echo "goal for the 304 path (>= 50,000/s, within 2x of nginx): $goal"
