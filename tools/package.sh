#!/usr/bin/env bash
# Builds the Debian packages clicker_VERSION_ARCH.deb and
# clicker-ops_VERSION_ARCH.deb into OUTDIR (default: the build folder's
# packages/), then checks them with lintian.
#   tools/package.sh [OUTDIR]
# The build folder is CLICKER_BUILD_DIR (default build-deb/): a release build
# for /usr with Debian's hardening flags, without tests or benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CLICKER_BUILD_DIR="${CLICKER_BUILD_DIR:-$root/build-deb}"
out="$(realpath -m "${1:-$CLICKER_BUILD_DIR/packages}")"
"$root/tools/install-deps.sh"

# The flags Debian builds its own packages with (PIE, RELRO, fortify...).
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
"$root/tools/build.sh" -DCMAKE_INSTALL_PREFIX=/usr -DCLICKER_TESTS=OFF -DCLICKER_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"

mkdir -p "$out"
rm -f "$out"/clicker_*.deb "$out"/clicker-ops_*.deb
(cd "$CLICKER_BUILD_DIR" && cpack -G DEB -B "$out/.cpack" >/dev/null)
mv "$out"/.cpack/clicker_*.deb "$out"/.cpack/clicker-ops_*.deb "$out"/
rm -rf "$out/.cpack"

# Errors fail the build; warnings are shown.
lintian --fail-on error "$out"/clicker_*.deb "$out"/clicker-ops_*.deb
ls "$out"/clicker_*.deb "$out"/clicker-ops_*.deb
