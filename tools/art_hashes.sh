#!/usr/bin/env bash
# Compares the painted art of this worktree with that of another revision,
# byte for byte, by a hash per picture (tools/art_hashes.cpp). Both painters
# are built the way the project builds them (RelWithDebInfo's flags).
#   tools/art_hashes.sh [REV]    (default: main)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rev="${1:-main}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-O2 -g -DNDEBUG -std=c++20 -D_REENTRANT -I"$root/src")
# Before the engine's split into libraries the painter lived in src/platform/desktop/.
if git -C "$root" cat-file -e "$rev:src/desktop/art.cpp" 2>/dev/null; then
  git -C "$root" show "$rev:src/desktop/art.cpp" > "$work/art_then.cpp"
else
  git -C "$root" show "$rev:src/platform/desktop/art.cpp" |
    sed 's|"platform/desktop/|"desktop/|; s|"platform/ui/|"engine/ui/|' > "$work/art_then.cpp"
fi
c++ "${flags[@]}" -c "$root/tools/art_hashes.cpp" -o "$work/main.o"
c++ "${flags[@]}" -c "$work/art_then.cpp" -o "$work/then.o"
c++ "${flags[@]}" -c "$root/src/desktop/art.cpp" -o "$work/now.o"
c++ "$work/main.o" "$work/then.o" -o "$work/then"
c++ "$work/main.o" "$work/now.o" -o "$work/now"
"$work/then" > "$work/then.txt" &
"$work/now" > "$work/now.txt"
wait
if diff "$work/then.txt" "$work/now.txt" > "$work/diff.txt"; then
  echo "the same: $(wc -l < "$work/now.txt") pictures"
else
  echo "$(grep -c '^<' "$work/diff.txt") of $(wc -l < "$work/now.txt") pictures differ, e.g.:"
  head -20 "$work/diff.txt"
  exit 1
fi
