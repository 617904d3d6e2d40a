#!/usr/bin/env bash
# The test suites under the sanitizers, each build in a folder of its own:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer: every test
#   build-tsan  ThreadSanitizer: every test as well (threads are in most of them)
#   tools/sanitize.sh [address|thread|all] [ctest arguments, e.g. -L unit]
# A report stops the program it is in, so the test fails. Leak suppressions
# (third-party libraries only) are in tools/sanitizer/lsan.supp, race ones in
# tools/sanitizer/tsan.supp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
shift || true

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizer/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

run() {  # folder, sanitizers, ctest arguments...
  local folder="$1" sanitizers="$2"
  shift 2
  echo "== $sanitizers in $folder"
  CLICKER_BUILD_DIR="$root/$folder" "$root/tools/build.sh" -DCLICKER_SANITIZE="$sanitizers"
  (cd "$root/$folder" && ctest --output-on-failure --parallel "$(nproc)" "$@")
}

case "$which" in
  address) run build-asan address,undefined "$@" ;;
  thread) run build-tsan thread "$@" ;;
  all)
    run build-asan address,undefined "$@"
    run build-tsan thread "$@"
    ;;
  *) echo "sanitize.sh: address, thread or all, not '$which'" >&2; exit 2 ;;
esac
