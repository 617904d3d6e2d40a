#!/usr/bin/env bash
# Whether counting every answer for /metrics costs the hottest route
# anything: /config answered 304 (If-None-Match, keep-alive) by this build's
# clicker-ops and by a baseline binary without the counts (main's), side by
# side in one run, in rounds (each first in every other one) so a busy
# machine weighs on both alike, at 16 and 64 connections. Per row: each server's median requests/s
# over the rounds, its range, the median CPU per request (utime + stime from
# /proc); then the median of the rounds' own ratios (each round's two runs
# are next to each other in time, so a shared machine's swings cancel best
# there) and the ratio of the CPU medians. Then this build's own scrape,
# whose /config 304 count must be what the load tool was answered.
# Goals: the counts cost nothing measurable: the median round ratio 0.95x or
# more and CPU per request within 1.05x of the baseline's; with
# OPS_CALLGRIND=1, instructions per 304 within 1.01x (on a shared machine
# the rates' own noise is wider than the first goal). Figures are reported
# against the goals, never asserted.
#
#   bench/ops_metrics.sh BASELINE_CLICKER_OPS [BUILD_DIR]   the measurement
#   bench/ops_metrics.sh --smoke [BUILD_DIR]                 this build only: a short load, then its scrape counts it
#
# A baseline from main (or any commit), built apart from the worktree:
#   git archive main | tar -x -C /tmp/base && (cd /tmp/base && CLICKER_BUILD_DIR=/tmp/base/build tools/build.sh --target clicker-ops)
#
# Environment: OPS_BENCH_SECONDS per round (default 3), OPS_ROUNDS (default 5),
# OPS_CONNECTIONS (default "16 64"), OPS_LOAD_THREADS (default 4), OPS_THREADS
# (each server's --threads, default the cores). OPS_CALLGRIND=1 adds, for
# each binary, the instructions per /config 304 under valgrind's callgrind
# (4 connections for 3 s, instrumented only during the load): a figure a
# busy machine does not move, where the rates above swing by a third.
set -euo pipefail
smoke=0
baseline=""
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
else
  baseline="${1:?usage: bench/ops_metrics.sh BASELINE_CLICKER_OPS [BUILD_DIR], or --smoke [BUILD_DIR]}"
  shift
  [ -x "$baseline" ] || { echo "no baseline clicker-ops at $baseline" >&2; exit 1; }
fi
build="${1:-${CLICKER_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
seconds="${OPS_BENCH_SECONDS:-3}"
rounds="${OPS_ROUNDS:-5}"
counts="${OPS_CONNECTIONS:-16 64}"
load_threads="${OPS_LOAD_THREADS:-4}"
if [ "$smoke" = 1 ]; then
  seconds=0.5
  rounds=1
  counts=4
fi
source "$(dirname "${BASH_SOURCE[0]}")/ops_servers.sh"
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

declare -A pid port console
stop_mine() {
  local name
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2>/dev/null && wait "${pid[$name]}" 2>/dev/null || true; done
}
trap 'stop_mine; cleanup' EXIT

start_one() {  # NAME BINARY
  local name="$1" bin="$2" log="$work/$1.log"
  : > "$log"
  "$bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/$name-data" \
    --config "$root/ops/config.example.json" --threads "$threads" --max-connections-per-address 100000 > "$log" 2>&1 &
  pid[$name]=$!
  local line=""
  for _ in $(seq 100); do
    line="$(grep -m1 'listening on 127\.0\.0\.1:' "$log" || true)"
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || { cat "$log" >&2; exit 1; }
  port[$name]="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' <<<"$line")"
  console[$name]="$(sed -n 's/.*console on 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$line")"
  wait_for "http://127.0.0.1:${port[$name]}/health"
}
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_one metrics "$ops_bin"
[ -n "$baseline" ] && start_one baseline "$baseline"
names=(metrics)
[ -n "$baseline" ] && names=(baseline metrics)

# What this build counted of the /config 304s (0 before any).
counted_304() {
  curl -s --max-time 5 "http://127.0.0.1:${console[metrics]}/metrics" |
    awk '/^clicker_ops_http_requests_total\{listener="api",method="GET",route="\/config",status="304"\}/ { print $2; found = 1 }
         END { if (!found) print 0 }'
}
before_304="$(counted_304)"
answered_304=0

declare -A rates cpus
echo "/config 304, keep-alive, ${seconds} s a round, $rounds rounds a row, alternating; --threads $threads each;"
echo "load: bench/http_load with up to $load_threads threads; $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
printf '%-6s %-9s %9s %19s %10s\n' conns server "median/s" "range/s" "us/req"
verdict=ok
for connections in $counts; do
  for name in "${names[@]}"; do rates[$name]=""; cpus[$name]=""; done
  pairs=""
  for round in $(seq "$rounds"); do
    declare -A this_round=()
    # Each goes first in every other round, so neither is always the one
    # that runs after the other.
    order=("${names[@]}")
    [ $(( round % 2 )) = 0 ] && [ -n "$baseline" ] && order=(metrics baseline)
    for name in "${order[@]}"; do
      url="http://127.0.0.1:${port[$name]}/config"
      etag="$(etag_of "$url")"
      before="$(ticks_of "${pid[$name]}")"
      out="$(load --port "${port[$name]}" --path /config --header "If-None-Match: $etag" --connections "$connections" \
        --threads "$(( connections < load_threads ? connections : load_threads ))" --seconds "$seconds")"
      used=$(( $(ticks_of "${pid[$name]}") - before ))
      # Only 304s count: another answer would mean the two did not do the same work.
      got="$(tr ',' '\n' <<<"$(field statuses "$out")" | awk -F: '$1 == 304 { print $2 }')"
      [ -n "$got" ] || got=0
      [ "$name" = metrics ] && answered_304=$(( answered_304 + got ))
      rates[$name]+="$(field rps "$out") "
      cpus[$name]+="$(us_per_request "$used" "$(field requests "$out")") "
      this_round[$name]="$(field rps "$out")"
    done
    if [ -n "$baseline" ]; then
      pairs+="$(awk -v a="${this_round[metrics]}" -v b="${this_round[baseline]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
    fi
  done
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    read -r median low high < <(tr ' ' '\n' <<<"${rates[$name]}" | awk 'NF' | sort -n |
      awk '{ v[NR] = $1 } END { printf "%d %d %d\n", v[int((NR + 1) / 2)], v[1], v[NR] }')
    cpu="$(tr ' ' '\n' <<<"${cpus[$name]}" | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    printf '%-6s %-9s %9d %9d-%-9d %10s\n' "$connections" "$name" "$median" "$low" "$high" "$cpu"
    eval "cpu_$name=$cpu"
  done
  if [ -n "$baseline" ]; then
    ratio="$(tr ' ' '\n' <<<"$pairs" | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    # shellcheck disable=SC2154
    cpu_ratio="$(awk -v a="$cpu_metrics" -v b="$cpu_baseline" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
    echo "       this build / baseline: rate ${ratio}x (median of the rounds' ratios: $pairs), CPU per request ${cpu_ratio}x"
    awk -v r="$ratio" -v c="$cpu_ratio" 'BEGIN { exit !(r >= 0.95 && c <= 1.05) }' || verdict=missed
  fi
done

# Instructions per 304, from callgrind's totals over the load alone.
instructions_per_304() {  # NAME BINARY
  local name="$1" bin="$2" out="$work/callgrind.$1"
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$bin" --listen 127.0.0.1:0 \
    --console-listen 127.0.0.1:0 --data-dir "$work/$name-cg" --config "$root/ops/config.example.json" --threads 2 \
    > "$work/$name-cg.log" 2>&1 &
  local cg=$! line="" p=""
  for _ in $(seq 300); do
    line="$(grep -m1 'listening on 127\.0\.0\.1:' "$work/$name-cg.log" || true)"
    [ -n "$line" ] && break
    sleep 0.1
  done
  p="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' <<<"$line")"
  [ -n "$p" ] || { cat "$work/$name-cg.log" >&2; kill "$cg"; return 1; }
  local etag; etag="$(etag_of "http://127.0.0.1:$p/config")"
  callgrind_control -i on "$cg" > /dev/null 2>&1
  local result; result="$(load --port "$p" --path /config --header "If-None-Match: $etag" --connections 4 --threads 2 --seconds 3)"
  callgrind_control -i off "$cg" > /dev/null 2>&1
  kill "$cg"; wait "$cg" 2>/dev/null || true
  awk -v n="$(field requests "$result")" '/^totals:/ { if (n > 0) printf "%d", $2 / n }' "$out"
}
if [ "${OPS_CALLGRIND:-0}" = 1 ] && [ "$smoke" = 0 ]; then
  command -v valgrind > /dev/null || { echo "no valgrind (Debian package valgrind)" >&2; exit 1; }
  declare -A instructions
  for name in "${names[@]}"; do
    bin="$ops_bin"
    [ "$name" = baseline ] && bin="$baseline"
    instructions[$name]="$(instructions_per_304 "$name" "$bin")"
    echo "instructions per /config 304 under callgrind, $name: ${instructions[$name]}"
  done
  if [ -n "$baseline" ]; then
    i_ratio="$(awk -v a="${instructions[metrics]}" -v b="${instructions[baseline]}" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')"
    i_goal=ok
    awk -v r="$i_ratio" 'BEGIN { exit !(r <= 1.01) }' || i_goal=missed
    echo "goal: instructions per /config 304 within 1.01x of the baseline's: ${i_ratio}x, $i_goal"
  fi
fi

# The etag_of calls above were 200s; every 304 the load tool got was counted.
counted=$(( $(counted_304) - before_304 ))
echo "this build's /metrics: $counted /config 304s counted, the load tool was answered $answered_304"
if [ "$counted" -lt "$answered_304" ]; then
  echo "the scrape counts fewer 304s than were answered" >&2
  exit 1
fi
if [ "$smoke" = 1 ]; then
  [ "$answered_304" -gt 0 ] || { echo "no 304s answered" >&2; exit 1; }
  echo "clicker-ops answered the load and its /metrics counted it"
  exit 0
fi
echo "goal: at every count the median round ratio 0.95x or more and CPU per request within 1.05x of the baseline's: $verdict"
