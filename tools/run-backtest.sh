#!/usr/bin/env bash
# The main job: installs what is missing, builds the release build in build/
# when needed, makes the sample market once and runs the example back-test
# (examples/backtest.json) on it. Exits with the back-test's exit code.
# BUILD_DIR overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

build=${BUILD_DIR:-build}
# Configured every time: a folder made by hand with another build type
# becomes the release build again (cheap when nothing changed).
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
targets="veltrum-terminal veltrum_module"
# The Python package too (docs/python.md), unless the build leaves it out.
if ! grep -q '^VELTRUM_BUILD_PYTHON:BOOL=OFF' "$build/CMakeCache.txt"; then
  targets="$targets veltrum_python"
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

terminal=$build/veltrum-terminal
module=$build/plugin/veltrum.so
home=$build/sample
market=$home/markets/sample.db

if [ ! -f "$market" ]; then
  echo "run-backtest: generating the sample market in $market"
  "$terminal" --home "$home" generate --out "$market"
fi

status=0
# The HTML report and every figure as JSON go next to the index file and the
# reports; the command prints their paths.
outputs=$home/Quantor/External
"$terminal" --home "$home" --market "$market" --plugin "$module" --headless \
  backtest --settings examples/backtest.json \
  --html "$outputs/AtvIdx900001.html" --json "$outputs/AtvIdx900001.json" || status=$?
# The custom index chart against the Shanghai index, next to the reports.
[ "$status" -ne 0 ] || "$terminal" --home "$home" --market "$market" --plugin "$module" --headless \
  chart 900001 --overlay SHHQ000001 --png "$outputs/AtvIdx900001.png" || status=$?
exit "$status"
