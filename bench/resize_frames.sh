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
source "$root/bench/window_bench.sh" "$build" 1280x2048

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
