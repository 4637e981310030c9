#!/usr/bin/env bash
# Longer fuzz runs than ctest's: builds the fuzz targets under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) into build-fuzz/ and runs each for SECONDS (default 600)
# from the seed corpus in fuzz/corpus/, keeping what it finds in build-fuzz/fuzz/corpus/.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
CC=clang CXX=clang++ BUILD_DIR=build-fuzz scripts/build.sh -DOVISTAT_SANITIZE=ON \
  -DOVISTAT_GUI=OFF -DOVISTAT_BENCH=OFF -DOVISTAT_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
  echo "== $target, $seconds s"
  mkdir -p "build-fuzz/fuzz/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "build-fuzz/fuzz/corpus/$target" "fuzz/corpus/$target"
done
