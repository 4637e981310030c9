#!/usr/bin/env bash
# The Windows stage of scripts/test.sh: cross-builds the Qt-free libraries and their tests with
# mingw-w64 into build-mingw/ and runs them under wine, in a wine prefix of its own where the only
# COM port the tests open is COM5, which it maps to a pseudo-terminal (the COM ports wine makes of
# the machine's ttyS devices, its console maybe, are never opened). The dependencies
# (GoogleTest, SQLite, libmosquitto) are built once into build-mingw/deps from the machine's
# /usr/src/googletest and Debian's source packages, so a second run only builds the tree.
#
# Needs the host build (build/, for the pseudo-terminal relay) to exist.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${OVISTAT_JOBS:-$(nproc)}
out=$root/build-mingw
host_build=${HOST_BUILD_DIR:-build}

. scripts/lib/windows_deps.sh
win_deps_init "$out/deps-cache" "$out/deps" "$jobs"
win_gtest
win_json
win_sqlite
win_mosquitto notls

export PKG_CONFIG_LIBDIR="$WIN_PREFIX/lib/pkgconfig"
cmake -S . -B "$out/tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DOVISTAT_WIN_PREFIX="$WIN_PREFIX" -DCMAKE_BUILD_TYPE=Release -DOVISTAT_GUI=OFF \
  -DOVISTAT_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS="-static" \
  -DPKG_CONFIG_EXECUTABLE=/usr/bin/pkg-config >/dev/null
cmake --build "$out/tree" --parallel "$jobs"

# A prefix of our own. Wine gives every serial device it detects (/dev/ttyS0, the machine's
# console maybe) the first COM number not named under its Ports key, and remakes that link each
# time it starts: the tests never open such a port. COM5 is named there, so wine never hands it
# to a detected device; it points at a link of ours that the relay aims at its pseudo-terminal
# and that is absent while no relay runs.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
line=$out/com5-line
rm -f "$line"
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.ready"
fi
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$line" /f >/dev/null 2>&1
wineserver -w || true
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*
ln -s "$line" "$WINEPREFIX/dosdevices/com5"
trap 'kill "$relay" 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -f "$line"' EXIT

# The controller's end of COM5 for the serial tests: a pseudo-terminal whose master the relay
# passes to whoever connects to its TCP port.
relay_out=$out/relay.out
"$host_build/tests/serial/ovistat_pty_relay" "$line" >"$relay_out" &
relay=$!
for _ in $(seq 100); do grep -q '^relay: ' "$relay_out" 2>/dev/null && break; sleep 0.05; done
export OVISTAT_WINE_COM=COM5
OVISTAT_WINE_RELAY=$(sed -n 's/^relay: //p' "$relay_out")
export OVISTAT_WINE_RELAY
[ -n "$OVISTAT_WINE_RELAY" ] || { echo "wine tests: the relay did not start" >&2; exit 1; }

ctest --test-dir "$out/tree" --output-on-failure --parallel "$jobs" --timeout 300
