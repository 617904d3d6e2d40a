#!/usr/bin/env bash
# Frame times while the window is resized: a scripted run grows the game
# window from 540x960 to 1080x1920 in 24 steps, one a frame, once the game
# scene shows alone, then lets it settle; each frame's wall time is written
# with --frame-times. Printed: the resize steps (max, median), the frames
# after the last step (max: the repaint at the settled size) and the worst
# frame of all. Goal: no frame over 16 ms. On a private Xvfb display, the
# game talking to a clicker-ops of this script's own on a free port.
# Usage: bench/resize_frames.sh [build dir] [runs]   (default: ./build, 3)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
runs="${2:-3}"
game="$build/clicker"
ops="$build/clicker-ops"
[ -x "$game" ] || { echo "no $game: build first" >&2; exit 1; }
[ -x "$ops" ] || { echo "no $ops: build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
ops_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$ops_pid" ] && kill "$ops_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$ops" --listen 127.0.0.1:0 --data-dir "$work/ops" --config "$root/ops/config.example.json" >"$work/ops.log" 2>&1 &
ops_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/ops.log" && break; sleep 0.05; done
ops_url="http://$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/ops.log" | head -1 | cut -d' ' -f3)"

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x2048x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy

# The game scene shows alone from frame 216 (the start screen and its fade
# before); the steps are frames 300-323, then a second to settle.
first=300
steps=24
frames=$((first + steps + 60))
for run in $(seq "$runs"); do
  "$game" --data-dir "$work/data-$run" --screenshot "$work/shot-$run.png" --frames "$frames" \
    --input-frame "$first" --resize-to 1080x1920 --frame-times "$work/times-$run" --ops-url "$ops_url" \
    >"$work/run-$run.log" 2>&1 || { echo "run $run failed:" >&2; cat "$work/run-$run.log" >&2; exit 1; }
  awk -v first="$first" -v steps="$steps" -v run="$run" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return a[int((n + 1) / 2)]
    }
    { f = $1; us = $2; if (us > worst) worst = us }
    f >= first && f < first + steps { s[++ns] = us; if (us > smax) smax = us }
    f >= first + steps { if (us > amax) amax = us }
    END {
      printf "run %d: resize steps max %.1f ms, median %.1f ms; after the last step max %.1f ms (the settled repaint); worst frame %.1f ms\n",
        run, smax / 1000, median(s, ns) / 1000, amax / 1000, worst / 1000
    }' "$work/times-$run"
done
