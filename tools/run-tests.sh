#!/usr/bin/env bash
# The whole test suite: setup, a normal build with every test, then the test
# targets again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Builds in build-tests/ and build-asan/, so the release build in build/ that
# tools/run-backtest.sh runs stays a release build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests -j "$jobs" --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRUM_SANITIZE=ON \
      -DVELTRUM_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs" --target veltrum_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900
