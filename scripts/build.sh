#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given as $BUILD_DIR). The CMake
# options given are applied on every run, so a changed option reconfigures; a compiler other than
# the one the folder was configured with ($CC/$CXX) starts the folder's configuration afresh.
# Prints the compiler and options the folder ends up configured with.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cache="$build_dir/CMakeCache.txt"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache" 2>/dev/null; }

if [ -f "$cache" ] && [ -n "${CXX:-}" ]; then
  wanted=$(command -v "$CXX" || echo "$CXX")
  if [ "$(readlink -f "$wanted")" != "$(readlink -f "$(cached CMAKE_CXX_COMPILER)")" ]; then
    echo "build: $build_dir was configured with $(cached CMAKE_CXX_COMPILER), not $CXX: configuring afresh"
    rm -rf "$cache" "$build_dir/CMakeFiles"
  fi
fi

generator=()
if [ ! -f "$cache" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B "$build_dir" "${generator[@]}" "$@" >/dev/null

echo "build: $build_dir: $(cached CMAKE_CXX_COMPILER) $(cached CMAKE_BUILD_TYPE)" \
  "SANITIZE=$(cached OVISTAT_SANITIZE) GUI=$(cached OVISTAT_GUI) FUZZ=$(cached OVISTAT_FUZZ)" \
  "BENCH=$(cached OVISTAT_BENCH)"
cmake --build "$build_dir" --parallel "${OVISTAT_JOBS:-$(nproc)}"
