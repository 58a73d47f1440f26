#!/usr/bin/env bash
# Builds the Python package `veltrum` into build/python (BUILD_DIR overrides
# the build folder) after installing what is missing. Use it with Debian's
# interpreter, which holds pandas and Dask:
#   PYTHONPATH=build/python /usr/bin/python3 examples/notebook.py
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
cmake --build "$build" -j "$jobs" --target veltrum_python
echo "build-python: the package is in $build/python; use it with"
echo "  PYTHONPATH=$build/python /usr/bin/python3"
