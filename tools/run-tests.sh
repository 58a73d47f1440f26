#!/usr/bin/env bash
# The whole test suite: setup, a normal build with every test, then the test
# targets again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded suites (the engine's runs, the host, the sweep, the runner) under
# ThreadSanitizer. Warnings are errors in all three builds.
# Builds in build-tests/, build-asan/ and build-tsan/, so the release build in
# build/ that tools/run-backtest.sh runs stays a release build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRUM_WERROR=ON
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests -j "$jobs" --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRUM_SANITIZE=ON \
      -DVELTRUM_BUILD_BENCH=OFF -DVELTRUM_WERROR=ON
cmake --build build-asan -j "$jobs" --target veltrum_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRUM_SANITIZE_THREAD=ON \
      -DVELTRUM_BUILD_BENCH=OFF -DVELTRUM_WERROR=ON
cmake --build build-tsan -j "$jobs" --target veltrum_threaded_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L threaded -j "$jobs" --timeout 900
