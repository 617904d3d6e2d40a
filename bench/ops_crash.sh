#!/usr/bin/env bash
# clicker-ops killed with SIGKILL many times under a load of every write it
# acknowledges, with the operator's commands run beside it; fails when any
# acknowledged write is lost or doubled, or missing from a backup. The short
# form of the same test runs in ./test.sh.
#
#   bench/ops_crash.sh [BUILD_DIR]   OPS_CRASH_ROUNDS kills (default 30), OPS_CRASH_ROUND_MS apart (default 2000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
[ -x "$build/tests/clicker_e2e_tests" ] || { echo "no $build/tests/clicker_e2e_tests; build first (tools/build.sh)" >&2; exit 1; }
CLICKER_CRASH_ROUNDS="${OPS_CRASH_ROUNDS:-30}" CLICKER_CRASH_ROUND_MS="${OPS_CRASH_ROUND_MS:-2000}" \
  exec "$build/tests/clicker_e2e_tests" --gtest_filter='OpsCrash.*'
