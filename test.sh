#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/build.sh"
build="${CLICKER_BUILD_DIR:-$root/build}"
cd "$build"
# Half again as many tests at once as there are cores: most of the run waits
# (real-time play, servers, the browser) rather than computes.
ctest --output-on-failure --parallel "$(($(nproc) * 3 / 2))" "$@"
