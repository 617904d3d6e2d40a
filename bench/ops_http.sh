#!/usr/bin/env bash
# Whether clicker-ops keeps up with real players, next to nginx 1.22 in the
# same run, on loopback with keep-alive: /health (204), /ip/1 (a small JSON),
# /config answered in full (200) and as not modified (304, If-None-Match),
# each at 4, 16, 64 and 256 connections. Per row: requests/s of each server,
# the CPU time it spent per request (utime + stime of all its processes from
# /proc, before and after the run), and how many of the connections got at
# least one answer. The load comes from bench/http_load (built beside the
# benchmarks), which counts answers per connection; it drives these servers
# at least as hard as wrk with the same threads (OPS_WRK=1 adds wrk's rate
# for the same rows, to compare).
# Goals: every connection answered at 256; /config 304, /health and /ip/1
# within 1.5x of nginx in requests/s and in CPU per request at every count.
# Figures are reported against the goals, never asserted.
#
#   bench/ops_http.sh [BUILD_DIR]           the measurement
#   bench/ops_http.sh --smoke [BUILD_DIR]   start both servers, check every answer and the load tool, stop
#
# Environment: OPS_BENCH_SECONDS per run (default 5), OPS_CONNECTIONS (default
# "4 16 64 256"), OPS_LOAD_THREADS (the load tool's threads, default 4),
# OPS_WRK=1, and OPS_THREADS, OPS_FLAGS, NGINX (bench/ops_servers.sh).
set -euo pipefail
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
seconds="${OPS_BENCH_SECONDS:-5}"
counts="${OPS_CONNECTIONS:-4 16 64 256}"
load_threads="${OPS_LOAD_THREADS:-4}"
with_wrk="${OPS_WRK:-0}"
source "$(dirname "${BASH_SOURCE[0]}")/ops_servers.sh"
if [ "$with_wrk" = 1 ]; then command -v wrk >/dev/null || { echo "no wrk (Debian package wrk)" >&2; exit 1; }; fi
# 256 connections and the servers' own sockets, with room.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

start_ops
start_nginx 4096
ops_etag="$(etag_of "$ops/config")"
nginx_etag="$(etag_of "$nginx/config")"

# Every answer the measurement relies on, for both servers.
check() {  # WANTED ARGS...
  local wanted="$1"; shift
  local got; got="$(status_of "$@")"
  [ "$got" = "$wanted" ] || { echo "expected $wanted, got $got: $*" >&2; exit 1; }
}
check 204 "$ops/health"
check 200 "$ops/ip/1"
check 200 "$ops/config"
check 304 -H "If-None-Match: $ops_etag" "$ops/config"
check 204 "$nginx/health"
check 200 "$nginx/ip/1"
check 200 "$nginx/config"
check 304 -H "If-None-Match: $nginx_etag" "$nginx/config"
cmp -s <(curl -s "$ops/config") <(curl -s "$nginx/config") || { echo "the two servers serve different documents" >&2; exit 1; }
cmp -s <(curl -s "$ops/ip/1") <(curl -s "$nginx/ip/1") || { echo "the two servers answer /ip/1 differently" >&2; exit 1; }
if [ "$smoke" = 1 ]; then
  for port in "$ops_port" "$nginx_port"; do
    out="$(load --port "$port" --path /health --connections 4 --threads 2 --seconds 0.3)"
    [ "$(field answered "$out")" = 4 ] || { echo "the load tool got no answers on port $port: $out" >&2; exit 1; }
  done
  echo "clicker-ops on $ops_port and nginx on $nginx_port answer every benchmarked request, also to bench/http_load"
  exit 0
fi

# A run of the load tool against one server: the result line, with the
# server's CPU ticks over the run appended.
measure() {  # ops|nginx PORT PATH WANTED_STATUS CONNECTIONS [HEADER]
  local server="$1" port="$2" path="$3" wanted="$4" connections="$5" header="${6:-}"
  local args=(--port "$port" --path "$path" --connections "$connections" --seconds "$seconds"
              --threads "$(( connections < load_threads ? connections : load_threads ))")
  [ -n "$header" ] && args+=(--header "$header")
  local before out; before="$(cpu_of "$server")"
  out="$(load "${args[@]}")"
  echo "$out ticks=$(( $(cpu_of "$server") - before )) wanted=$wanted"
}
wrk_rate() {  # CONNECTIONS URL [HEADER]
  local args=(-t "$(( $1 < load_threads ? $1 : load_threads ))" -c "$1" -d "${seconds}s" --timeout 2s)
  [ -n "${3:-}" ] && args+=(-H "$3")
  wrk "${args[@]}" "$2" | awk '/^Requests\/sec:/ { printf "%d", $2 }'
}
# Answers of any other status than the wanted one, or answers the tool could not read.
wrong() {  # RESULT_LINE
  local statuses; statuses="$(field statuses "$1")"
  local others; others="$(tr ',' '\n' <<<"$statuses" | awk -F: -v w="$(field wanted "$1")" '$1 != "-" && $1 != w { n += $2 } END { print n + 0 }')"
  echo $(( others + $(field bad "$1") ))
}

echo "clicker-ops $ops (--threads $threads ${OPS_FLAGS:-}) vs nginx $nginx ($threads workers), ${seconds} s per run, keep-alive,"
echo "load: bench/http_load with up to $load_threads threads; $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
header_line=(request conns "ops/s" "nginx/s" "ops/ngx" "ops us/req" "ngx us/req" "ops answered" "ngx answered" "ops p99 us" "ngx p99 us")
[ "$with_wrk" = 1 ] && header_line+=("wrk ops/s" "wrk ngx/s")
printf '%-10s %5s %9s %9s %7s %10s %10s %12s %12s %10s %10s' "${header_line[@]:0:11}"
[ "$with_wrk" = 1 ] && printf ' %9s %9s' "${header_line[@]:11}"
echo
ratio_goal=ok
answered_goal=ok
wrong_total=0
for connections in $counts; do
  for what in health ip config-200 config-304; do
    case "$what" in
      health) path=/health; wanted=204; ops_header=""; nginx_header="" ;;
      ip) path=/ip/1; wanted=200; ops_header=""; nginx_header="" ;;
      config-200) path=/config; wanted=200; ops_header=""; nginx_header="" ;;
      config-304) path=/config; wanted=304; ops_header="If-None-Match: $ops_etag"; nginx_header="If-None-Match: $nginx_etag" ;;
    esac
    a="$(measure ops "$ops_port" "$path" "$wanted" "$connections" "$ops_header")"
    b="$(measure nginx "$nginx_port" "$path" "$wanted" "$connections" "$nginx_header")"
    a_rps="$(field rps "$a")"; b_rps="$(field rps "$b")"
    a_cpu="$(us_per_request "$(field ticks "$a")" "$(field requests "$a")")"
    b_cpu="$(us_per_request "$(field ticks "$b")" "$(field requests "$b")")"
    ratio="$(awk -v a="$a_rps" -v b="$b_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    a_wrong="$(wrong "$a")"; b_wrong="$(wrong "$b")"
    wrong_total=$(( wrong_total + a_wrong + b_wrong ))
    note=""
    [ "$a_wrong" -gt 0 ] && note+=" clicker-ops: $a_wrong wrong answers ($(field statuses "$a"))"
    [ "$b_wrong" -gt 0 ] && note+=" nginx: $b_wrong wrong answers ($(field statuses "$b"))"
    printf '%-10s %5d %9d %9d %7s %10s %10s %12s %12s %10s %10s' "$what" "$connections" "$a_rps" "$b_rps" "$ratio" \
      "$a_cpu" "$b_cpu" "$(field answered "$a")/$connections" "$(field answered "$b")/$connections" \
      "$(field p99_us "$a")" "$(field p99_us "$b")"
    if [ "$with_wrk" = 1 ]; then
      printf ' %9s %9s' "$(wrk_rate "$connections" "$ops$path" "$ops_header")" "$(wrk_rate "$connections" "$nginx$path" "$nginx_header")"
    fi
    echo "$note"
    if [ "$what" != config-200 ]; then
      awk -v a="$a_rps" -v b="$b_rps" -v ac="$a_cpu" -v bc="$b_cpu" \
        'BEGIN { exit !(a > 0 && a * 1.5 >= b && ac != "-" && bc != "-" && ac <= 1.5 * bc) }' || ratio_goal=missed
    fi
    if [ "$connections" = 256 ] && [ "$(field answered "$a")" != 256 ]; then answered_goal=missed; fi
  done
done
case " $counts " in *" 256 "*) ;; *) answered_goal="not measured (no run at 256)" ;; esac
echo "goal: every connection answered at 256: $answered_goal"
echo "goal: /config 304, /health, /ip/1 within 1.5x of nginx in requests/s and CPU per request at every count: $ratio_goal"
[ "$wrong_total" = 0 ] || echo "wrong answers: $wrong_total (see the rows)"
