#!/usr/bin/env bash
# Formats every C++ file of the tree with the pinned clang-format.
#   tools/format.sh           rewrite files in place
#   tools/format.sh --check   list the files that differ and fail (CI)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
format=clang-format-14
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  # clang-format names each file that would change in its warnings.
  mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 20 "$format" --dry-run -Werror 2>&1 |
    grep -oE '^[^: ]+\.(cpp|h|cc|hpp):[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u || true)
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'Not formatted (run tools/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "All ${#files[@]} files formatted."
else
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$format" -i
fi
