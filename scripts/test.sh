#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build with ctest (windows offscreen), the core
# cross-built for Windows with its tests under wine, then every test again (the windows' too,
# offscreen, so the listeners' lifetimes are checked) and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=${OVISTAT_JOBS:-$(nproc)}

BUILD_DIR=build scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 300

HOST_BUILD_DIR=build scripts/wine_tests.sh

CC=clang CXX=clang++ BUILD_DIR=build-asan scripts/build.sh \
  -DOVISTAT_SANITIZE=ON -DOVISTAT_GUI=ON -DOVISTAT_BENCH=OFF -DOVISTAT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 300
