#!/usr/bin/env bash
# Builds the game and plays it in its window. Extra arguments go to the game
# (./play.sh --help lists them; --headless plays without a window).
#
# The game talks to its operator server, clicker-ops, on 127.0.0.1:8470.
# Unless one already answers there, this starts one in the background (data
# in its default folder, its log in the build folder; the repository's
# example configuration when the operator has none, its operator console on
# 127.0.0.1:8471) and stops it when the game ends. With --ops-url or
# --uris the game is pointed elsewhere and none is started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/build.sh" --target clicker clicker-ops
build="${CLICKER_BUILD_DIR:-$root/build}"

ops_host=127.0.0.1
ops_port=8470
console_port=8471

# Whether a clicker-ops answers its health probe on the loopback port.
answers() {
  local status=""
  exec 3<>"/dev/tcp/$ops_host/$ops_port" || return 1
  printf 'GET /health HTTP/1.0\r\nHost: %s\r\n\r\n' "$ops_host" >&3
  read -r -t 2 status <&3 || true
  exec 3<&- 3>&-
  [[ "$status" == "HTTP/1."?" 2"* ]]
}

wants_ops=1
for arg in "$@"; do
  case "$arg" in
    --ops-url | --ops-url=* | --uris | --uris=* | --help | -h | --print-store | --restore-backup*) wants_ops=0 ;;
  esac
done

ops_pid=""
stop_ops() {
  if [ -n "$ops_pid" ]; then
    kill -TERM "$ops_pid" 2>/dev/null || true
    wait "$ops_pid" 2>/dev/null || true
    ops_pid=""
  fi
}
trap stop_ops EXIT

if [ "$wants_ops" = 1 ] && ! answers 2>/dev/null; then
  ops_args=(--listen "$ops_host:$ops_port" --console-listen "$ops_host:$console_port")
  operator_config="${XDG_CONFIG_HOME:-$HOME/.config}/clicker-ops/config.json"
  [ -f "$operator_config" ] || ops_args+=(--config "$root/ops/config.example.json")
  # Its request log goes to a file, out of the game's way.
  "$build/clicker-ops" "${ops_args[@]}" >>"$build/clicker-ops.log" 2>&1 &
  ops_pid=$!
  for _ in $(seq 100); do
    if answers 2>/dev/null; then
      echo "clicker-ops: the operator console is at http://$ops_host:$console_port/console" >&2
      break
    fi
    if ! kill -0 "$ops_pid" 2>/dev/null; then
      wait "$ops_pid" || true
      ops_pid=""
      echo "clicker-ops did not start (see $build/clicker-ops.log); the game waits on its start screen." >&2
      break
    fi
    sleep 0.1
  done
fi

status=0
"$build/clicker" "$@" || status=$?
exit "$status"
