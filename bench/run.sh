#!/usr/bin/env bash
# Builds the benchmark programs as the program ships (RelWithDebInfo) and runs them all, one
# after the other. They print their figures and ratios; none of them is a test, and nothing here
# fails on a missed target.
#
#   bench/run.sh [--quick] [build-folder]     (default folder: build-bench)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) build="$arg" ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVISTAT_BENCH=ON >/dev/null
targets=(bench_store_memory bench_engine_ingest bench_history_store bench_history_frame bench_chart_frame bench_window_chunk
         bench_hatchery_feed bench_hatchery_history bench_live_replay bench_live_path)
cmake --build "$build" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "load: $(uptime)"
echo
if ((quick)); then
  "$build/bench/bench_store_memory" 0.1
  "$build/bench/bench_engine_ingest" 0.5
  "$build/bench/bench_history_store" --quick
  "$build/bench/bench_history_frame" --quick
  "$build/bench/bench_chart_frame" --quick
  "$build/bench/bench_hatchery_feed" 5
  "$build/bench/bench_hatchery_feed" 5 1000 1
  "$build/bench/bench_hatchery_history" 20
  "$build/bench/bench_live_replay" --quick
  "$build/bench/bench_live_path" --quick
else
  "$build/bench/bench_store_memory"
  "$build/bench/bench_engine_ingest"
  "$build/bench/bench_history_store"
  "$build/bench/bench_history_frame"
  "$build/bench/bench_chart_frame"
  "$build/bench/bench_hatchery_feed" 30
  "$build/bench/bench_hatchery_feed" 30 1000 1
  "$build/bench/bench_hatchery_history"
  "$build/bench/bench_live_replay"
  "$build/bench/bench_live_path"
fi
"$build/bench/bench_window_chunk"
echo "load at the end: $(uptime)"
