#!/usr/bin/env bash
# A fast simulated day against a local clicker-ops, side by side in the same
# run with the engine's own idle simulated day (bench/engine_bench's
# BM_IdleGameScene, which has no network). The game's fast run holds its
# virtual clock only while a request is in flight and goes on the moment the
# answer is in, so the day's requests (configuration polls, connectivity
# probes, analytics posts, counted from the server's request log) cost about
# their round trips on loopback.
# Both programs keep their data in memory (/dev/shm): each analytics post
# costs the game's outbox and the server's database an fsync, which on this
# machine's disk is some 10 ms a post, 8,600 times a day, and would measure
# the disk instead of the loop (FAST_DAY_DIR=/tmp puts them on it).
# Goals: the fast day under 15 s of wall time, within 5x of the engine's day.
# Figures are reported against the goals, never asserted.
#
#   bench/fast_day.sh [BUILD_DIR]   FAST_DAY_SECONDS of game time (default 86400),
#                                   FAST_DAY_MIN_TIME of the engine's benchmark (default 2 s)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
seconds="${FAST_DAY_SECONDS:-86400}"
game="$build/clicker"
ops_bin="$build/clicker-ops"
engine_bench="$build/bench/engine_bench"
for f in "$game" "$ops_bin" "$engine_bench"; do
  [ -x "$f" ] || { echo "no $f; build first (tools/build.sh)" >&2; exit 1; }
done

parent="${FAST_DAY_DIR:-/dev/shm}"
[ -d "$parent" ] && [ -w "$parent" ] || parent="${TMPDIR:-/tmp}"
work="$(mktemp -d -p "$parent")"
ops_pid=""
cleanup() {
  [ -n "$ops_pid" ] && kill "$ops_pid" 2>/dev/null && wait "$ops_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

: > "$work/ops.log"  # there before the server opens it, for the look below
"$ops_bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/ops-data" \
  --config "$root/ops/config.example.json" > "$work/ops.log" 2>&1 &
ops_pid=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/ops.log" | head -1 || true)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/ops.log" >&2; exit 1; }

# The game's day, wall and CPU time (a fresh data folder: the first start included).
start_ns=$(date +%s%N)
/usr/bin/time -f '%U %S' -o "$work/cpu" "$game" --headless --fast --seconds "$seconds" \
  --data-dir "$work/game-data" --ops-url "http://127.0.0.1:$port" > "$work/game.log" 2>&1 ||
  { echo "the fast run failed:" >&2; tail -n 20 "$work/game.log" >&2; exit 1; }
end_ns=$(date +%s%N)
game_s=$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {printf "%.2f", (b - a) / 1e9}')
game_cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/cpu")

# Request lines reach the log from the server's writer thread; a clean stop flushes them.
kill -TERM "$ops_pid" && wait "$ops_pid" 2>/dev/null || true
ops_pid=""
count() { grep -c -E "^$1" "$work/ops.log" || true; }
polls=$(count 'GET /config')
probes=$(count '(GET|HEAD) /health')
analytics=$(count 'POST /analytics')
all=$(count '(GET|HEAD|POST|PUT|DELETE) /')
# The server's own time on them, from the same lines ("... 6252 us").
served() { awk -v re="^$1" '$0 ~ re && $NF == "us" {s += $(NF - 1)} END {printf "%.2f", s / 1e6}' "$work/ops.log"; }
served_all=$(served '(GET|HEAD|POST|PUT|DELETE) /')
served_analytics=$(served 'POST /analytics')

# The engine alone: simulated seconds per wall second of the idle game scene.
rate=$("$engine_bench" --benchmark_filter='^BM_IdleGameScene$' --benchmark_min_time="${FAST_DAY_MIN_TIME:-2}" --benchmark_format=json 2>/dev/null |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["sim_s_per_wall_s"])')
engine_s=$(awk -v r="$rate" -v s="$seconds" 'BEGIN {printf "%.2f", s / r}')
ratio=$(awk -v g="$game_s" -v e="$engine_s" 'BEGIN {printf "%.1f", g / e}')

echo "fast day of $seconds game seconds against clicker-ops (data in $parent): $game_s s wall, $game_cpu s CPU (goal: under 15 s)"
echo "  requests: $all, of them $polls configuration polls, $probes probes, $analytics analytics posts"
echo "  the server's time answering them: $served_all s, of it $served_analytics s on the analytics posts"
echo "engine alone, idle game scene:                     $engine_s s wall for the same game time"
echo "fast day / engine day: ${ratio}x (goal: within 5x)"
