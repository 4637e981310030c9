#!/usr/bin/env bash
# Sets up, builds and starts ovistat (or ovistat-compact with --compact). With no controller
# attached it starts the controller simulator on a pseudo-terminal and tells which port to type.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=ovistat
sim_args=()
if [ "${1:-}" = "--compact" ]; then variant=ovistat-compact; sim_args=(--compact); fi
scripts/setup.sh
BUILD_DIR=build scripts/build.sh

if ls /dev/ttyUSB* /dev/ttyACM* >/dev/null 2>&1; then
  echo "A serial adapter is attached: choose it in the port selector and press Connect."
  exec "build/app/$variant"
fi

link_path="${XDG_RUNTIME_DIR:-/tmp}/ovistat-sim-$$"
build/sim/ovistat-sim "${sim_args[@]}" --link "$link_path" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$link_path"' EXIT
for _ in $(seq 50); do [ -e "$link_path" ] && break; sleep 0.1; done
echo
echo "No controller attached: the simulator plays one on $link_path."
echo "Its port is already in the port selector: press Connect."
echo
"build/app/$variant" --port "$link_path"
