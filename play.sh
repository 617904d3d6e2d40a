#!/usr/bin/env bash
# Builds the game and plays it. Extra arguments go to the game (see ./build/clicker --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/build.sh" --target clicker
build="${CLICKER_BUILD_DIR:-$root/build}"
if [ $# -gt 0 ]; then exec "$build/clicker" "$@"; fi
# Until the window exists: a few seconds of the headless game, then the save.
"$build/clicker" --headless --seconds 3
exec "$build/clicker" --print-store
