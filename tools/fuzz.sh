#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (CLICKER_BUILD_DIR picks another
# folder), then runs each on a copy of its corpus.
#   tools/fuzz.sh [TARGET|all] [SECONDS]     (default: all, 60 seconds each)
# Exits 0 only when every target ran its time clean. A finding is kept in
# fuzz-findings/TARGET/ of the build folder; replay it with
# build/tests/fuzz/fuzz_TARGET_replay FILE, and once fixed copy it into
# tests/fuzz/corpus/TARGET/ so every ./test.sh replays it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
seconds="${2:-60}"
export CLICKER_BUILD_DIR="${CLICKER_BUILD_DIR:-$root/build-fuzz}"
build="$CLICKER_BUILD_DIR"

mapfile -t all < <(sed -n 's/^clicker_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt")
if [ "$which" = all ]; then targets=("${all[@]}"); else targets=("$which"); fi
for t in "${targets[@]}"; do
  if [[ ! " ${all[*]} " =~ " $t " ]]; then echo "fuzz.sh: no target '$t' (have: ${all[*]})" >&2; exit 2; fi
done

build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
"$root/tools/build.sh" -DCMAKE_CXX_COMPILER=clang++-14 -DCLICKER_FUZZ=ON -DCLICKER_SANITIZE=address,undefined \
  -DCLICKER_BENCH=OFF -DCLICKER_DESKTOP=OFF "${build_targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizer/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
failed=()
summary=()
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  findings="$build/fuzz-findings/$t/"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-work/$t.log"
  echo "== $t: $seconds s"
  # The committed corpus is read, never written: new inputs go to the work folder.
  status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings" "$work" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  line="$t: ${runs:-?} runs in ${took:-?} s, ${speed:-?} execs/s"
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    line="$line: FAILED (exit $status; see $log and $findings)"
    grep -E "ERROR|runtime error|broken|deadly|timeout" "$log" | head -5 >&2 || true
  fi
  echo "$line"
  summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
