#!/bin/sh
# Builds the Debian package kx9edit_VERSION_ARCH.deb and copies it to OUT:
# a build of its own (BUILD) for /usr with Debian's hardening flags, the two
# programs alone, packed by CPack.
#   sh scripts/package.sh [BUILD [OUT]]    (JOBS: parallel compiles, default 4)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-deb}
out=${2:-$src/build}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_DIST=ON \
  -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j "${JOBS:-4}"
rm -f "$build"/kx9edit_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p "$out"
for deb in "$build"/kx9edit_*.deb; do
  [ "$(cd "$(dirname "$deb")" && pwd)" = "$(cd "$out" && pwd)" ] || cp "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
