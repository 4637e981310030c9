# Sourced by scripts/test.sh (its Windows stage) and scripts/windows.sh. Builds the Windows
# dependencies with mingw-w64 from Debian's source packages (and GoogleTest from the machine's
# /usr/src/googletest) into a prefix, each once: a stamp file in the prefix marks a finished one.
#
#   win_deps_init CACHE_DIR PREFIX JOBS
#   win_gtest; win_json; win_sqlite; win_openssl; win_mosquitto [tls|notls]

# shellcheck source=scripts/lib/debian_sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/debian_sources.sh"

win_deps_init() {
  WIN_CACHE=$(realpath -m "$1")
  WIN_PREFIX=$(realpath -m "$2")
  WIN_JOBS=$3
  WIN_TOOLCHAIN=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../cmake/mingw-w64.cmake")
  mkdir -p "$WIN_CACHE/src" "$WIN_CACHE/work" "$WIN_PREFIX/lib/pkgconfig" "$WIN_PREFIX/include"
  _win_sources_ready=""
}

_win_done() { [ -f "$WIN_PREFIX/.built-$1" ]; }
_win_mark() { touch "$WIN_PREFIX/.built-$1"; echo "windows deps: $1 built" >&2; }
_win_source() {
  if [ -z "$_win_sources_ready" ]; then debian_source_setup "$WIN_CACHE"; _win_sources_ready=1; fi
  debian_source "$1" "$WIN_CACHE/src"
}
_win_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DOVISTAT_WIN_PREFIX="$WIN_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$WIN_PREFIX" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

win_gtest() {
  _win_done gtest && return 0
  local b="$WIN_CACHE/work/gtest"
  rm -rf "$b"
  _win_cmake -S /usr/src/googletest -B "$b" -Dgtest_disable_pthreads=OFF
  cmake --build "$b" --parallel "$WIN_JOBS" >/dev/null && cmake --install "$b" >/dev/null
  _win_mark gtest
}

# Header-only: the machine's own headers and package files, copied so the cross-build sees no
# host include folder.
win_json() {
  _win_done json && return 0
  cp -r /usr/include/nlohmann "$WIN_PREFIX/include/"
  mkdir -p "$WIN_PREFIX/share/cmake/nlohmann_json"
  cp /usr/share/cmake/nlohmann_json/*.cmake "$WIN_PREFIX/share/cmake/nlohmann_json/"
  _win_mark json
}

# The amalgamation, made from the source package with the host's tclsh when the package does not
# carry it, compiled into a static library.
win_sqlite() {
  _win_done sqlite && return 0
  local src b
  src=$(_win_source sqlite3) || return 1
  b="$WIN_CACHE/work/sqlite"
  mkdir -p "$b"
  if [ ! -f "$b/sqlite3.c" ]; then
    if [ -f "$src/sqlite3.c" ]; then
      cp "$src/sqlite3.c" "$src/sqlite3.h" "$b/"
    else
      (cd "$b" && "$src/configure" >/dev/null && make sqlite3.c >/dev/null)
    fi
  fi
  x86_64-w64-mingw32-gcc-posix -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5=0 -DSQLITE_DQS=0
  x86_64-w64-mingw32-ar rcs "$WIN_PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$WIN_PREFIX/include/"
  _win_mark sqlite
}

win_openssl() {
  _win_done openssl && return 0
  local src
  src=$(_win_source openssl) || return 1
  (cd "$src" && ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
      --prefix="$WIN_PREFIX" --libdir=lib no-tests shared >/dev/null &&
    make -j"$WIN_JOBS" build_sw >/dev/null && make install_sw >/dev/null)
  _win_mark openssl
}

# libmosquitto alone, static. Its build names a pthreads library of its own for every Windows
# compiler; mingw-w64 brings its own threads.
win_mosquitto() {
  local tls=${1:-notls}
  _win_done "mosquitto-$tls" && return 0
  local src b with_tls=OFF
  src=$(_win_source mosquitto) || return 1
  b="$WIN_CACHE/work/mosquitto-$tls"
  [ "$tls" = tls ] && with_tls=ON
  sed -i 's/if (WIN32)$/if (WIN32 AND NOT MINGW)/; s/^\(\s*\)if (WIN32)\(\s*\)$/\1if (WIN32 AND NOT MINGW)\2/' \
    "$src/lib/CMakeLists.txt"
  rm -rf "$b"
  _win_cmake -S "$src" -B "$b" -DWITH_STATIC_LIBRARIES=ON -DWITH_PIC=ON -DWITH_TLS=$with_tls \
    -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF \
    -DWITH_CJSON=OFF -DWITH_THREADING=ON -DWITH_SRV=OFF -DWITH_LIB_CPP=OFF \
    -DOPENSSL_ROOT_DIR="$WIN_PREFIX"
  cmake --build "$b" --parallel "$WIN_JOBS" --target libmosquitto_static >/dev/null
  cp "$(find "$b" -name 'libmosquitto_static.a' -print -quit)" "$WIN_PREFIX/lib/libmosquitto.a"
  cp "$src/include/mosquitto.h" "$src/include/mqtt_protocol.h" "$WIN_PREFIX/include/"
  local extra=""
  [ "$tls" = tls ] && extra="-lssl -lcrypto -lcrypt32"
  cat >"$WIN_PREFIX/lib/pkgconfig/libmosquitto.pc" <<PC
prefix=$WIN_PREFIX
Name: libmosquitto
Description: MQTT client library (static)
Version: 2.0.11
Cflags: -I\${prefix}/include -DLIBMOSQUITTO_STATIC
Libs: -L\${prefix}/lib -lmosquitto $extra -lws2_32
PC
  _win_mark "mosquitto-$tls"
}
