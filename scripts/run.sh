#!/usr/bin/env bash
# Sets up, builds and starts ovistat (or ovistat-compact with --compact). With no controller
# attached it starts the controller simulator on a pseudo-terminal and tells which port to type.
# With --hatchery it shows the whole chain on this machine: a local MQTT broker on a free port,
# two simulators, two programs publishing to it (one of each variant) and ovistat-hatchery.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=ovistat
sim_args=()
if [ "${1:-}" = "--compact" ]; then variant=ovistat-compact; sim_args=(--compact); fi
scripts/setup.sh
BUILD_DIR=build scripts/build.sh

# The programs speak Ukrainian, and so do their dates, numbers and Qt's own dialogs; the build
# above keeps the caller's locale.
if locale -a 2>/dev/null | grep -qix 'uk_UA\.utf-\?8'; then
  export LANG=uk_UA.UTF-8 LC_ALL=uk_UA.UTF-8 LANGUAGE=uk
else
  echo "run: the uk_UA.UTF-8 locale is missing; the programs start in the current one." >&2
fi

if [ "${1:-}" = "--hatchery" ]; then
  broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)
  folder=$(mktemp -d "${TMPDIR:-/tmp}/ovistat-hatchery-XXXXXX")
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$folder"' EXIT
  # A port nobody listens on: bash's /dev/tcp fails to connect there.
  port=0
  for _ in $(seq 100); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  {
    echo "listener $port 127.0.0.1"
    echo "allow_anonymous true"
    echo "persistence false"
    # Started as root, the broker would drop to a user who cannot read this folder.
    [ "$(id -u)" -eq 0 ] && echo "user root"
    echo "log_dest file $folder/mosquitto.log"
  } >"$folder/mosquitto.conf"
  "$broker" -c "$folder/mosquitto.conf" &
  pids+=($!)
  for name in 1 2; do
    args=()
    [ "$name" = 2 ] && args=(--compact)
    build/sim/ovistat-sim "${args[@]}" --link "$folder/incubator-$name" &
    pids+=($!)
  done
  for _ in $(seq 50); do
    [ -e "$folder/incubator-1" ] && [ -e "$folder/incubator-2" ] && break
    sleep 0.1
  done
  build/app/ovistat --port "$folder/incubator-1" --broker "127.0.0.1:$port" --name incubator-1 &
  pids+=($!)
  build/app/ovistat-compact --port "$folder/incubator-2" --broker "127.0.0.1:$port" \
    --name incubator-2 &
  pids+=($!)
  echo
  echo "Broker on 127.0.0.1:$port; two simulated incubators, each in its own window."
  echo "In each window press Connect, then START: their readings appear in the hatchery view."
  echo
  build/app/ovistat-hatchery --broker "127.0.0.1:$port"
  exit 0
fi

if ls /dev/ttyUSB* /dev/ttyACM* >/dev/null 2>&1; then
  echo "A serial adapter is attached: choose it in the port selector and press Connect."
  exec "build/app/$variant"
fi

# The same path every run, so the history of earlier runs belongs to the same port and shows.
link_path="${XDG_RUNTIME_DIR:-/tmp}/ovistat-sim-$variant"
build/sim/ovistat-sim "${sim_args[@]}" --link "$link_path" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$link_path"' EXIT
for _ in $(seq 50); do [ -e "$link_path" ] && break; sleep 0.1; done
echo
echo "No controller attached: the simulator plays one on $link_path."
echo "Its port is already in the port selector: press Connect, then START."
echo "\"Історія…\" at the right of the status bar shows the recorded history from the first"
echo "minute on (a message a second)."
echo
"build/app/$variant" --port "$link_path"
