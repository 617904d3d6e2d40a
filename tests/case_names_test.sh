#!/bin/sh
# Every parameterised case shows its parameter by name, in a listing and in a
# failure: not as an object's bytes, nor as a bare index.
#   tests/case_names_test.sh TEST_PROGRAM...
set -eu
for program in "$@"; do
  list="$("$program" --gtest_list_tests)"
  unnamed="$(printf '%s\n' "$list" | grep -E '^  [^ ]*/[0-9]+(  #|$)|GetParam\(\) = [0-9]+-byte object <' || true)"
  if [ -n "$unnamed" ]; then
    echo "$program: cases without a name (give the suite a PrintTo or a name generator):"
    printf '%s\n' "$unnamed"
    exit 1
  fi
done
