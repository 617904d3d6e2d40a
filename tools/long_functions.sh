#!/usr/bin/env bash
# Lists the functions of src/ longer than a number of lines (default 60),
# longest first: a definition starts at the first column with a '(' and
# ends at the next line that is a lone '}'. Rough, but enough to find them.
#   tools/long_functions.sh [LINES]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
min="${1:-60}"
cd "$root"
find src -name '*.cpp' | sort | xargs awk -v min="$min" '
  FNR == 1 { start = 0 }
  start == 0 && /^[A-Za-z_].*\(/ && !/^(namespace|using|typedef|static_assert|#)/ && !/;[[:space:]]*$/ {
    start = FNR; name = $0; sub(/\(.*/, "", name); n = split(name, part, /[ *&]+/); name = part[n]
    if (/}[[:space:]]*$/) start = 0  # all on one line
  }
  start > 0 && /^}/ {
    if (FNR - start + 1 > min) printf "%5d  %s:%d  %s\n", FNR - start + 1, FILENAME, start, name
    start = 0
  }' | sort -rn
