#!/usr/bin/env bash
# The window's footprint, measured on a private Xvfb display:
#   - CPU of an untouched window over 30 s (after 5 s to settle), from
#     utime+stime in /proc/PID/stat (goal: under 15% of one core);
#   - resident memory (VmHWM, the peak of VmRSS in /proc/PID/status) of that
#     window, and of a played game: 300 taps on level 0 over 3,000 frames
#     (goal: under 150 MB).
# Both games talk to a clicker-ops of this script's own, on a free port.
# Usage: bench/window_usage.sh [build dir]   (default: ./build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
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

# The operator server on a free loopback port, which its first line names.
"$ops" --listen 127.0.0.1:0 --data-dir "$work/ops" --config "$root/ops/config.example.json" >"$work/ops.log" 2>&1 &
ops_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/ops.log" && break; sleep 0.05; done
ops_url="http://$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/ops.log" | head -1 | cut -d' ' -f3)"

# Xvfb picks a free display and writes its number to fd 3.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

"$game" --data-dir "$work/idle" --seconds 40 --ops-url "$ops_url" >/dev/null 2>&1 &
pid=$!
sleep 5
t0=$(ticks $pid)
sleep 30
t1=$(ticks $pid)
idle_kb=$(peak_kb $pid)
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
cpu=$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN {printf "%.1f", d * 100 / hz / 30}')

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

echo "untouched window: ${cpu}% of one core over 30 s, peak resident $((idle_kb / 1024)) MB"
echo "played (300 taps, ${coins:-?} coins): peak resident $((play_kb / 1024)) MB"
