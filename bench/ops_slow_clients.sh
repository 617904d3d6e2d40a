#!/usr/bin/env bash
# Slow and idle clients, for clicker-ops and then nginx under the same load
# (each server alone on the machine while measured): OPS_IDLE connections
# (default 10,000) that are opened and send nothing, then OPS_SLOW clients
# (default 1,000) that each send a request's head one byte a second and
# never end it (slowloris). Meanwhile a few well-behaved clients measure
# /health's latency (4 keep-alive connections) and /config's throughput (16).
# Also: the memory held per idle connection (RSS of all the server's
# processes before and after opening them, divided by their count, and by
# the sockets the server took of them), the sockets the server holds, how many slow and idle clients it cut and when,
# and /health's latency with no such load before, to compare.
# Goals: /health p99 under the load under 50 ms and no worse than 2x
# nginx's. Reported, never asserted: a server these clients stall gives no
# answers, and the script still ends in bounded time (each load is bounded
# by its own time and ended by the script).
#
#   bench/ops_slow_clients.sh [BUILD_DIR]           the measurement (OPS_BENCH_SECONDS, default 5)
#   bench/ops_slow_clients.sh --smoke [BUILD_DIR]   50 slow and 500 idle clients, 1.5 s of measurement
#
# Environment: OPS_BENCH_SECONDS, OPS_SLOW, OPS_IDLE, and OPS_THREADS,
# OPS_FLAGS, NGINX (bench/ops_servers.sh).
set -euo pipefail
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
if [ "$smoke" = 1 ]; then
  seconds="${OPS_BENCH_SECONDS:-1.5}"; slow="${OPS_SLOW:-50}"; idle="${OPS_IDLE:-500}"
else
  seconds="${OPS_BENCH_SECONDS:-5}"; slow="${OPS_SLOW:-1000}"; idle="${OPS_IDLE:-10000}"
fi
source "$(dirname "${BASH_SOURCE[0]}")/ops_servers.sh"

# Every client socket on both ends lives in this machine's processes: the
# load tools' and the servers' limits must hold them all.
wanted_files=$(( idle + slow + 1024 ))
hard="$(ulimit -Hn)"
if [ "$hard" = unlimited ] || [ "$hard" -ge "$wanted_files" ]; then
  ulimit -n "$wanted_files"
else
  ulimit -n "$hard"
  echo "the file limit is $hard: $wanted_files wanted" >&2
fi
# Each load runs until the script ends it, bounded by this in any case.
hold=$(awk -v s="$seconds" 'BEGIN { print s * 2 + 60 }')

# Waits until a load tool wrote its ready file (at most 30 s).
ready() {  # FILE PID
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
}
# Ends a held load (its counts are printed as it ends).
finish() {  # PID
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
ms() { awk -v us="$1" 'BEGIN { if (us < 0) printf "-"; else printf "%.2f", us / 1000 }'; }

# One server through the whole sequence; one line of figures as name=value.
run() {  # ops|nginx PORT ETAG
  local server="$1" port="$2" etag="$3" f="$work/$1"
  mkdir -p "$f"
  sleep 0.3
  local calm; calm="$(load --port "$port" --path /health --connections 4 --threads 1 --seconds "$seconds")"
  local rss0 sockets0; rss0="$(rss_kb_of "$server")"; sockets0="$(sockets_of "$server")"

  "$load_bin" --port "$port" --mode idle --connections "$idle" --threads 2 --seconds "$hold" \
    --ready-file "$f/idle.ready" > "$f/idle.out" &
  local idle_pid=$!
  ready "$f/idle.ready" "$idle_pid"
  sleep 0.5
  local rss1 sockets1; rss1="$(rss_kb_of "$server")"; sockets1="$(sockets_of "$server")"

  "$load_bin" --port "$port" --mode slow --connections "$slow" --threads 1 --seconds "$hold" \
    --ready-file "$f/slow.ready" > "$f/slow.out" &
  local slow_pid=$!
  ready "$f/slow.ready" "$slow_pid"

  "$load_bin" --port "$port" --path /config --header "If-None-Match: $etag" --connections 16 --threads 2 \
    --seconds "$seconds" > "$f/config.out" &
  local config_pid=$!
  local health; health="$(load --port "$port" --path /health --connections 4 --threads 1 --seconds "$seconds")"
  wait "$config_pid" || true
  local sockets2; sockets2="$(sockets_of "$server")"
  local slow_out idle_out config_out
  finish "$slow_pid"
  finish "$idle_pid"
  slow_out="$(cat "$f/slow.out")"
  idle_out="$(cat "$f/idle.out")"
  config_out="$(cat "$f/config.out")"

  echo "calm_p50=$(field p50_us "$calm") calm_p99=$(field p99_us "$calm")" \
    "p50=$(field p50_us "$health") p99=$(field p99_us "$health") health_answered=$(field answered "$health")" \
    "health_rps=$(field rps "$health") config_rps=$(field rps "$config_out") config_answered=$(field answered "$config_out")" \
    "idle_connected=$(field connected "$idle_out") idle_cut=$(field cut "$idle_out") idle_cut_s=$(field cut_median_s "$idle_out")" \
    "slow_connected=$(field connected "$slow_out") slow_cut=$(field cut "$slow_out") slow_cut_s=$(field cut_median_s "$slow_out")" \
    "rss_per_idle=$(( (rss1 - rss0) * 1024 / idle ))" \
    "rss_per_held=$(( sockets1 > sockets0 ? (rss1 - rss0) * 1024 / (sockets1 - sockets0) : -1 )) rss_mb=$(( rss1 / 1024 )) sockets_idle=$(( sockets1 - sockets0 )) sockets_all=$(( sockets2 - sockets0 ))"
}

start_ops
ops_etag="$(etag_of "$ops/config")"
# nginx is started now for its documents, then stopped while clicker-ops is measured.
start_nginx $(( idle + slow + 1024 ))
nginx_etag="$(etag_of "$nginx/config")"
kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""
a="$(run ops "$ops_port" "$ops_etag")"
stop_servers
start_nginx
b="$(run nginx "$nginx_port" "$nginx_etag")"
stop_servers

echo "$idle idle and $slow slow clients (a byte a second), /health from 4 connections and /config 304 from 16 for ${seconds} s;"
echo "clicker-ops --threads $threads ${OPS_FLAGS:-}, nginx $threads workers; $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
printf '%-30s %14s %14s\n' "" clicker-ops nginx
row() {  # LABEL NAME [ms]
  local x y; x="$(field "$2" "$a")"; y="$(field "$2" "$b")"
  if [ "${3:-}" = ms ]; then x="$(ms "$x")"; y="$(ms "$y")"; fi
  [ "$x" = -1.0 ] && x=-
  [ "$y" = -1.0 ] && y=-
  printf '%-30s %14s %14s\n' "$1" "$x" "$y"
}
row "/health p50 ms, no load" calm_p50 ms
row "/health p99 ms, no load" calm_p99 ms
row "/health p50 ms" p50 ms
row "/health p99 ms" p99 ms
row "/health answered (of 4)" health_answered
row "/health requests/s" health_rps
row "/config 304 requests/s" config_rps
row "/config answered (of 16)" config_answered
row "idle connected (of $idle)" idle_connected
row "idle cut by the server" idle_cut
row "idle cut after (median s)" idle_cut_s
row "slow connected (of $slow)" slow_connected
row "slow cut by the server" slow_cut
row "slow cut after (median s)" slow_cut_s
row "RSS bytes per idle conn" rss_per_idle
row "RSS bytes per socket held" rss_per_held
row "RSS MB with idle conns" rss_mb
row "sockets held, idle" sockets_idle
row "sockets held, all" sockets_all
goal=ok
awk -v a="$(field p99 "$a")" -v b="$(field p99 "$b")" -v n="$(field health_answered "$a")" \
  'BEGIN { exit !(n == 4 && a >= 0 && a < 50000 && (b < 0 || a <= 2 * b)) }' || goal=missed
echo "goal: /health p99 under the load under 50 ms and no worse than 2x nginx: $goal"
