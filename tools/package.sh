#!/usr/bin/env bash
# Makes the Debian package veltrum_X.Y.Z_<arch>.deb: installs what is
# missing, builds the release build in build-package/ (BUILD_DIR overrides
# the folder; tests and benchmarks left out) and has CPack pack its install
# (cmake/Packaging.cmake). Prints the package's path; install it with
#   apt-get install ./build-package/veltrum_X.Y.Z_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

build=${BUILD_DIR:-build-package}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELTRUM_BUILD_TESTS=OFF -DVELTRUM_BUILD_BENCH=OFF
fi
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
cmake --build "$build" -j "$jobs"

version=$("$build/veltrum-terminal" --version | sed 's/^veltrum-terminal //')
deb=$build/veltrum_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build" > "$build/cpack.log" || {
  cat "$build/cpack.log" >&2
  exit 1
}
echo "package: $deb"
