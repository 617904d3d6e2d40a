#!/usr/bin/env bash
# Builds the game and plays it in its window. Extra arguments go to the game
# (./play.sh --help lists them; --headless plays without a window).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/build.sh" --target clicker
build="${CLICKER_BUILD_DIR:-$root/build}"
exec "$build/clicker" "$@"
