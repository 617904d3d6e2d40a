# Sourced by the window benchmarks: checks the build, makes a work folder
# (removed on exit), starts a clicker-ops of its own on a free loopback
# port ($ops_url) and a private Xvfb display of the given screen size
# (exported as DISPLAY), and mutes the sound device.
#   source "$root/bench/window_bench.sh" BUILD_DIR SCREEN   (e.g. 1280x1024)
window_bench_build="$1"
window_bench_screen="$2"
game="$window_bench_build/clicker"
ops="$window_bench_build/clicker-ops"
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
"$ops" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/ops" --config "$root/ops/config.example.json" >"$work/ops.log" 2>&1 &
ops_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/ops.log" && break; sleep 0.05; done
ops_url="http://$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/ops.log" | head -1 | cut -d' ' -f3)"

# Xvfb picks a free display and writes its number to fd 3.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 "${window_bench_screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy
