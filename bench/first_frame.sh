#!/usr/bin/env bash
# Start to first frame, side by side with bench/reference_window: the wall
# time from just before the program is started until it has sent its first
# picture to the screen (each writes that moment with --first-frame), on a
# private Xvfb display, both pinned to the same two cores, taken in turns, medians.
# Goal: under 100 ms. The game talks to an unreachable ops address, which
# fails at once (the start-up must not wait for the network).
# Usage: bench/first_frame.sh [build dir] [runs]   (default: ./build, 11)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
runs="${2:-11}"
game="$build/clicker"
reference="$build/bench/reference_window"
[ -x "$game" ] && [ -x "$reference" ] || { echo "no $game or $reference: build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${CLICKER_BENCH_DISPLAY:-}" ]; then
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
else
  export DISPLAY="$CLICKER_BENCH_DISPLAY"
fi
export SDL_AUDIODRIVER=dummy
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 2)),$(($(nproc) - 1))")

# once COMMAND...: ms from the start to the moment the file names.
once() {
  local file="$work/first" t0 pid
  rm -f "$file"
  t0=$(date +%s%N)
  "${pin[@]}" "$@" --first-frame "$file" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 500); do [ -s "$file" ] && break; sleep 0.01; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -s "$file" ] || { echo "-"; return; }
  awk -v t0="$t0" '{printf "%.0f", ($1 - t0 / 1000) / 1000}' "$file"
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# A first start makes the data folder and the save; the runs measure the next ones.
once "$game" --data-dir "$work/data" --seconds 5 --ops-url http://127.0.0.1:9 >/dev/null
game_ms=()
ref_ms=()
for _ in $(seq "$runs"); do
  game_ms+=("$(once "$game" --data-dir "$work/data" --seconds 5 --ops-url http://127.0.0.1:9)")
  ref_ms+=("$(once "$reference" --seconds 5)")
done
echo "start to first frame, game:      median $(median "${game_ms[@]}") ms of $runs (${game_ms[*]})"
echo "start to first frame, reference: median $(median "${ref_ms[@]}") ms of $runs (${ref_ms[*]})"
