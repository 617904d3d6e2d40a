#!/usr/bin/env bash
# Installs what is missing, then configures and builds out of tree in build/
# (CLICKER_BUILD_DIR picks another folder; CLICKER_JOBS caps the parallel jobs).
#   tools/build.sh [-DOPTION=VALUE ...] [build arguments, e.g. --target clicker]
# -D options go to CMake; the folder is configured again whenever they differ
# from the last configure's (no options means the defaults). With CI set,
# warnings are errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
build="${CLICKER_BUILD_DIR:-$root/build}"

cmake_options=()
build_args=()
for arg in "$@"; do
  case "$arg" in
    -D*) cmake_options+=("$arg") ;;
    *) build_args+=("$arg") ;;
  esac
done

# CI builds on the compiler the warnings were cleared for: any new one fails it.
if [ -n "${CI:-}" ]; then cmake_options+=(-DCLICKER_WERROR=ON); fi

stamp="$build/.clicker-cmake-options"
wanted="-DCMAKE_BUILD_TYPE=RelWithDebInfo ${cmake_options[*]:-}"
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  # Options dropped since the last configure go back to their defaults.
  [ -f "$build/CMakeCache.txt" ] && rm -f "$build/CMakeCache.txt"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${cmake_options[@]+"${cmake_options[@]}"}
  printf '%s' "$wanted" > "$stamp"
fi
cmake --build "$build" --parallel "${CLICKER_JOBS:-$(nproc)}" ${build_args[@]+"${build_args[@]}"}
