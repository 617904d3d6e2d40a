#!/usr/bin/env bash
# The window's footprint, measured on a private Xvfb display, side by side
# with bench/reference_window (built with the game: twelve panels with text,
# drawn only when something changes, asleep in SDL_WaitEventTimeout):
#   - CPU of an untouched window over 20 s (after 5 s to settle), from
#     utime+stime in /proc/PID/stat, at 540x960 and 1080x1920 (goals: under
#     0.5% and 1% of one core);
#   - resident memory (VmHWM, the peak of VmRSS in /proc/PID/status) and
#     threads of that window (goal: under 40 MB), and of a played game: 300
#     taps on level 0 over 3,000 frames;
#   - start to first frame: from just before the start until the first
#     picture is sent to the screen, beside the reference (bench/first_frame.sh;
#     goal: under 100 ms).
# The games talk to a clicker-ops of this script's own, on a free port.
# Usage: bench/window_usage.sh [build dir]   (default: ./build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
source "$root/bench/window_bench.sh" "$build" 1280x1024

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

threads() { awk '/Threads/ {print $2}' "/proc/$1/status"; }
# idle NAME COMMAND...: the untouched window's CPU share, peak memory and threads.
idle() {
  local name=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 5
  local t0 t1
  t0=$(ticks $pid)
  sleep 20
  t1=$(ticks $pid)
  local kb th
  kb=$(peak_kb $pid)
  th=$(threads $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  printf '%-34s %6s%% of one core, peak resident %4d MB, %2d threads\n' "$name" \
    "$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN {printf "%.2f", d * 100 / hz / 20}')" $((kb / 1024)) "$th"
}
reference="$build/bench/reference_window"
for size in 540x960 1080x1920; do
  idle "untouched window $size" "$game" --data-dir "$work/idle-$size" --seconds 30 --window "$size" --ops-url "$ops_url"
  [ -x "$reference" ] && idle "reference window $size" "$reference" --seconds 30 --window "$size"
done

# Start to first frame, side by side with the reference (bench/first_frame.sh).
CLICKER_BENCH_DISPLAY="$DISPLAY" "$root/bench/first_frame.sh" "$build"

clicks=()
for _ in $(seq 300); do clicks+=(--click 540,440); done
# The taps start once the start screen has given way to the game (3.6 s).
"$game" --data-dir "$work/play" --screenshot "$work/play.png" --frames 3226 --input-frame 216 "${clicks[@]}" \
  --ops-url "$ops_url" >/dev/null 2>&1 &
pid=$!
play_kb=0
while kill -0 $pid 2>/dev/null; do
  kb=$(peak_kb $pid 2>/dev/null || echo 0)
  [ "${kb:-0}" -gt "$play_kb" ] && play_kb=$kb
  sleep 0.2
done
wait $pid || true
coins=$("$game" --data-dir "$work/play" --print-store | awk -F'\t' '$1 == "Coins" {print $3}')

echo "played (300 taps, ${coins:-?} coins): peak resident $((play_kb / 1024)) MB"
