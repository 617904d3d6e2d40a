#!/bin/sh
# Every file of deploy/ is in the clicker-ops package: installed from the
# build folder as CPack does (the component clicker-ops), each one must be
# found there with the same content (some are renamed on the way).
#   ops_files_test.sh CMAKE BUILD_FOLDER DEPLOY_FOLDER
set -eu
cmake=$1 build=$2 deploy=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work" "$cmake" --install "$build" --component clicker-ops >/dev/null
missing=0
for file in "$deploy"/*; do
  found=no
  for installed in $(find "$work" -type f); do
    if cmp -s "$file" "$installed"; then
      found=yes
      break
    fi
  done
  if [ "$found" = no ]; then
    echo "$(basename "$file") is not installed by the clicker-ops package (src/ops/CMakeLists.txt)"
    missing=1
  fi
done
[ "$missing" = 0 ] && echo "all $(ls "$deploy" | wc -l) files of deploy/ are in the package"
exit "$missing"
