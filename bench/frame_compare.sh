#!/usr/bin/env bash
# Frame CPU with everything moving, this build against another (today's main
# built in a detached worktree), side by side in one run: each build's
# desktop_bench pinned to one core with taskset, repeated, medians reported.
# The other build's BM_GameFrameWithDraw is its frame (it paints every frame
# whole); this build's BM_MovingFrame is the frame as the window now runs it
# (coins flying, creatures animating, only what changed painted).
# Usage: bench/frame_compare.sh OTHER_BUILD_DIR [build dir] [core]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
other="${1:?the other build folder}"
build="${2:-${CLICKER_BUILD_DIR:-$root/build}}"
core="${3:-2}"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
run() {
  taskset -c "$core" "$1" --benchmark_filter="$2" --benchmark_repetitions=7 --benchmark_min_time=0.5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | awk -v name="$3" '/_median/ {printf "%-44s %8s %s CPU (median of 7)\n", name, $4, $5}'
}
for round in 1 2; do
  run "$other/bench/desktop_bench" 'BM_GameFrameWithDraw' "other: frame painted whole ($round)"
  run "$build/bench/desktop_bench" 'BM_GameFrameWithDraw' "this: frame painted whole ($round)"
  run "$build/bench/desktop_bench" 'BM_MovingFrame' "this: frame with everything moving ($round)"
done
