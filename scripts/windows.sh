#!/usr/bin/env bash
# Builds the programs for 64-bit Windows with mingw-w64 and lays out a folder (and a zip of it)
# that runs on a Windows PC as it is; then starts each program under wine and Xvfb and connects
# ovistat.exe through its COM port to the simulator. Not part of CI: the first run builds Qt.
#
#   scripts/windows.sh [--deps-only] [--no-run]
#
# The dependencies (Qt 6.4 qtbase, qtshadertools and qtmultimedia, QCustomPlot, OpenSSL,
# libmosquitto with TLS, SQLite, GoogleTest) come from Debian's source packages and are built once
# into $OVISTAT_WIN_CACHE (default build-windows/cache); a tarball of the finished prefix is kept
# there and unpacked again when the prefix is missing. Output: build-windows/Ovistat/ and
# build-windows/Ovistat-windows-x64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps_only="" no_run=""
for arg in "$@"; do
  case $arg in
    --deps-only) deps_only=1 ;;
    --no-run) no_run=1 ;;
    *) echo "windows: unknown option $arg" >&2; exit 2 ;;
  esac
done
jobs=${OVISTAT_JOBS:-$(nproc)}
out=$root/build-windows
cache=$(realpath -m "${OVISTAT_WIN_CACHE:-$out/cache}")
prefix=$cache/prefix
tarball=$cache/windows-deps-qt6.4.2.tar.xz
host_cmake=/usr/lib/x86_64-linux-gnu/cmake

. scripts/lib/windows_deps.sh
scripts/setup.sh
scripts/setup.sh --windows

log() { echo "windows: $*" >&2; }

qt_module() {  # NAME SOURCE_PACKAGE [cmake options...]
  local name=$1 package=$2; shift 2
  _win_done "$name" && return 0
  local src b
  src=$(_win_source "$package") || return 1
  b=$cache/work/$name
  rm -rf "$b"
  log "building $name (a while)"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=$host_cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF "$@" >"$b.configure.log" 2>&1 ||
    { tail -40 "$b.configure.log" >&2; return 1; }
  cmake --build "$b" --parallel "$jobs" >"$b.build.log" 2>&1 || { tail -40 "$b.build.log" >&2; return 1; }
  cmake --install "$b" >/dev/null
  _win_mark "$name"
}

# Qt Multimedia names some headers in the case Windows (whose file names ignore case) lets it:
# mingw-w64 ships the system's in lower case, and Qt's own are lower case too.
windows_case_headers() {
  local src=$1 dir=$cache/work/wincase-include
  mkdir -p "$dir"
  grep -rhoE '#\s*include\s*[<"][A-Za-z0-9_]+\.h[>"]' "$src/src" | sed -E 's/.*[<"](.*)[>"]/\1/' |
    sort -u | while read -r h; do
      local lower=${h,,} found
      [ "$h" != "$lower" ] || continue
      [ -e "/usr/x86_64-w64-mingw32/include/$h" ] && continue
      found=""
      if [ -e "/usr/x86_64-w64-mingw32/include/$lower" ]; then
        found=/usr/x86_64-w64-mingw32/include/$lower
      else
        found=$(find "$prefix/include" -maxdepth 2 -name "$lower" -print -quit 2>/dev/null || true)
      fi
      [ -n "$found" ] && ln -sf "$found" "$dir/$h"
    done
  echo "$dir"
}

# QCustomPlot: one source file, built as a DLL with a package file of the name the tree finds.
win_qcustomplot() {
  _win_done qcustomplot && return 0
  local src b
  src=$(_win_source qcustomplot) || return 1
  b=$cache/work/qcustomplot
  rm -rf "$b" && mkdir -p "$b"
  cp "$src/qcustomplot.cpp" "$src/qcustomplot.h" "$b/"
  cat >"$b/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(qcustomplot CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
set(CMAKE_AUTOMOC ON)
add_library(QCustomPlotQt6 SHARED qcustomplot.cpp qcustomplot.h)
target_compile_definitions(QCustomPlotQt6 PRIVATE QCUSTOMPLOT_COMPILE_LIBRARY INTERFACE QCUSTOMPLOT_USE_LIBRARY)
target_link_libraries(QCustomPlotQt6 PUBLIC Qt6::Widgets Qt6::PrintSupport)
target_include_directories(QCustomPlotQt6 INTERFACE $<INSTALL_INTERFACE:include>)
install(TARGETS QCustomPlotQt6 EXPORT QCustomPlotQt6Targets RUNTIME DESTINATION bin
        LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
install(FILES qcustomplot.h DESTINATION include)
install(EXPORT QCustomPlotQt6Targets NAMESPACE QCustomPlotQt6:: DESTINATION lib/cmake/QCustomPlotQt6)
file(WRITE ${CMAKE_BINARY_DIR}/QCustomPlotQt6Config.cmake
  "include(CMakeFindDependencyMacro)\nfind_dependency(Qt6 COMPONENTS Widgets PrintSupport)\ninclude(\${CMAKE_CURRENT_LIST_DIR}/QCustomPlotQt6Targets.cmake)\n")
install(FILES ${CMAKE_BINARY_DIR}/QCustomPlotQt6Config.cmake DESTINATION lib/cmake/QCustomPlotQt6)
CM
  cmake -S "$b" -B "$b/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$b/build" --parallel "$jobs" >/dev/null && cmake --install "$b/build" >/dev/null
  _win_mark qcustomplot
}

# The package files name the folder they were installed to; made relative to their own place,
# they hold wherever the cache is unpacked (Qt's CMake files already do).
relocatable_package_files() {
  local f made_in
  for f in "$prefix"/lib/pkgconfig/*.pc; do
    made_in=$(sed -n 's/^prefix=//p' "$f")
    case $made_in in
      /*) sed -i "s|$made_in|\${pcfiledir}/../..|g" "$f" ;;
    esac
  done
}

build_deps() {
  if [ ! -f "$prefix/.built-all" ] && [ -f "$tarball" ]; then
    log "unpacking the dependencies from $tarball"
    rm -rf "$prefix" && mkdir -p "$prefix" && tar -xJf "$tarball" -C "$prefix"
    relocatable_package_files
  fi
  [ -f "$prefix/.built-all" ] && return 0
  local started=$SECONDS
  win_deps_init "$cache" "$prefix" "$jobs"
  win_gtest
  win_json
  win_sqlite
  win_openssl
  win_mosquitto tls
  qt_module qtbase qt6-base -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DOVISTAT_WIN_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON -DFEATURE_tabletevent=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_openssl=OFF -DFEATURE_icu=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_libjpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_glib=OFF
  local qt_toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake
  qt_module qtshadertools qt6-shadertools -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix"
  local mm_src wincase
  mm_src=$(_win_source qt6-multimedia) || return 1
  wincase=$(windows_case_headers "$mm_src")
  local libdir=/usr/x86_64-w64-mingw32/lib
  qt_module qtmultimedia qt6-multimedia -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CXX_FLAGS="-I$wincase" \
    -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_spatialaudio=OFF \
    -DWMF_STRMIIDS_LIBRARY=$libdir/libstrmiids.a -DWMF_AMSTRMID_LIBRARY=$libdir/libamstrmid.a \
    -DWMF_DMOGUIDS_LIBRARY=$libdir/libdmoguids.a -DWMF_UUID_LIBRARY=$libdir/libuuid.a \
    -DWMF_MSDMO_LIBRARY=$libdir/libmsdmo.a -DWMF_OLE32_LIBRARY=$libdir/libole32.a \
    -DWMF_OLEAUT32_LIBRARY=$libdir/liboleaut32.a -DWMF_MF_LIBRARY=$libdir/libmf.a \
    -DWMF_MFUUID_LIBRARY=$libdir/libmfuuid.a -DWMF_MFPLAT_LIBRARY=$libdir/libmfplat.a \
    -DWMF_PROPSYS_LIBRARY=$libdir/libpropsys.a -DWMF_MFCORE_LIBRARY=$libdir/libmfcore.a \
    -DWMF_MFREADWRITE_LIBRARY=$libdir/libmfreadwrite.a -DWMF_SHLWAPI_LIBRARY=$libdir/libshlwapi.a \
    -DWMF_EVR_LIBRARY=$libdir/libevr.a -DWMF_D3D9_LIBRARY=$libdir/libd3d9.a \
    -DWMF_WINMM_LIBRARY=$libdir/libwinmm.a -DWMF_DXVA2_LIBRARY=$libdir/libdxva2.a
  win_qcustomplot
  relocatable_package_files
  touch "$prefix/.built-all"
  log "dependencies built in $((SECONDS - started)) s; $(du -sh "$prefix" | cut -f1) installed"
  XZ_OPT="-T$jobs" tar -cJf "$tarball.part" -C "$prefix" . && mv "$tarball.part" "$tarball"
  log "kept as $tarball ($(du -h "$tarball" | cut -f1))"
}

build_deps
[ -n "$deps_only" ] && exit 0

# --- The programs -------------------------------------------------------------------------------
tree=$out/tree
log "building the programs"
# The Windows libraries' package files, for this tree alone (the host build must not see them).
windows_pkgconfig=(env PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
"${windows_pkgconfig[@]}" cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DOVISTAT_WIN_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=$host_cmake -DOVISTAT_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc -static-libstdc++" >/dev/null
"${windows_pkgconfig[@]}" cmake --build "$tree" --parallel "$jobs" \
  --target ovistat ovistat-compact ovistat-hatchery

# --- The folder an operator unpacks -------------------------------------------------------------
folder=$out/Ovistat
rm -rf "$folder" && mkdir -p "$folder"
cp "$tree"/app/ovistat.exe "$tree"/app/ovistat-compact.exe "$tree"/app/ovistat-hatchery.exe "$folder/"
mingw_dirs=("$prefix/bin" "$prefix/lib" /usr/lib/gcc/x86_64-w64-mingw32/12-posix
            /usr/x86_64-w64-mingw32/lib)
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll multimedia/windowsmediaplugin.dll
         imageformats/qjpeg.dll imageformats/qico.dll tls/qschannelbackend.dll
         tls/qcertonlybackend.dll)
for p in "${plugins[@]}"; do
  if [ -f "$prefix/plugins/$p" ]; then
    mkdir -p "$folder/$(dirname "$p")" && cp "$prefix/plugins/$p" "$folder/$p"
  else
    log "note: no plugin $p"
  fi
done
# Every DLL the programs and plugins name that is not the system's, found in the prefix or the
# compiler's folders, and what those name in turn.
copy_dlls() {
  local queue=("$@") seen=" " f dll d
  while ((${#queue[@]})); do
    f=${queue[0]}; queue=("${queue[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
      case "$seen" in *" ${dll,,} "*) continue ;; esac
      seen="$seen${dll,,} "
      for d in "${mingw_dirs[@]}"; do
        if [ -f "$d/$dll" ]; then
          cp "$d/$dll" "$folder/"
          queue+=("$folder/$dll")
          break
        fi
      done
    done
  done
}
copy_dlls "$folder"/*.exe $(find "$folder" -mindepth 2 -name '*.dll')
# Debug information is of no use on an operator's PC and doubles the folder.
find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
mkdir -p "$folder/translations"
for qm in /usr/share/qt6/translations/qt_uk.qm /usr/share/qt6/translations/qtbase_uk.qm \
          /usr/share/qt6/translations/qtmultimedia_uk.qm; do
  [ -f "$qm" ] && cp "$qm" "$folder/translations/"
done
printf '[Paths]\nPlugins = .\nTranslations = translations\n' >"$folder/qt.conf"
(cd "$out" && rm -f Ovistat-windows-x64.zip && zip -qr Ovistat-windows-x64.zip Ovistat)
log "folder: $folder ($(du -sh "$folder" | cut -f1)); zip: $out/Ovistat-windows-x64.zip ($(du -h "$out/Ovistat-windows-x64.zip" | cut -f1))"
[ -n "$no_run" ] && exit 0

# --- Under wine and Xvfb: each program starts; ovistat.exe reads the schedule over COM5 ----------
# A wine prefix of its own. Wine gives each serial device it detects (the machine's ttyS0, its
# console maybe) the first COM number its Ports key leaves free and remakes that link whenever it
# starts: nothing here opens such a port. COM5 is named in the key, so no detected device takes
# it, and points at a link of ours that names the simulator's pseudo-terminal while it runs.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
line=$out/com5-line
rm -f "$line"
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"; wineboot -i >/dev/null 2>&1 || true; wineserver -w || true
  touch "$WINEPREFIX/.ready"
fi
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$line" /f >/dev/null 2>&1
wineserver -w || true
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*
ln -s "$line" "$WINEPREFIX/dosdevices/com5"

display=${OVISTAT_DISPLAY:-:123}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sim_out=$out/sim.out
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$line"
}
trap cleanup EXIT
export DISPLAY=$display
BUILD_DIR=build scripts/build.sh >"$out/host-build.log" || { tail -20 "$out/host-build.log" >&2; exit 1; }
build/sim/ovistat-sim >"$sim_out" &
pids+=($!)
for _ in $(seq 100); do grep -q '^port: ' "$sim_out" 2>/dev/null && break; sleep 0.05; done
ln -sf "$(sed -n 's/^port: //p' "$sim_out")" "$line"
shots=$out/shots
mkdir -p "$shots"
shoot() { xwd -root -display "$display" | convert xwd:- "$shots/$1.png"; }

window_of() {  # PROGRAM.exe: the id of its visible window, waiting for it
  local id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

started=()
for program in ovistat-hatchery ovistat-compact; do
  LANG=uk_UA.UTF-8 LC_ALL=uk_UA.UTF-8 wine "$folder/$program.exe" >"$out/$program.log" 2>&1 &
  pid=$!
  win=$(window_of "$program.exe")
  sleep 3
  [ -n "$win" ] && xdotool windowmove "$win" 0 0 && sleep 1
  if [ -n "$win" ] && kill -0 "$pid" 2>/dev/null; then started+=("$program"); fi
  shoot "$program"
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
done

LANG=uk_UA.UTF-8 LC_ALL=uk_UA.UTF-8 wine "$folder/ovistat.exe" --port COM5 >"$out/ovistat.log" 2>&1 &
pids+=($!)
win=$(window_of ovistat.exe)
sleep 3
[ -n "$win" ] && xdotool windowmove "$win" 0 0 && sleep 1
shoot ovistat-started
if [ -n "$win" ] && kill -0 "${pids[-1]}" 2>/dev/null; then started+=(ovistat); fi
# Connect, then Прочитати: the design layout's places of the two buttons, from the window's
# client area (OVISTAT_CLICKS overrides them: "x1,y1 x2,y2").
clicks=${OVISTAT_CLICKS:-"160,12 760,56"}
for c in $clicks; do
  xdotool mousemove --window "$win" "${c%,*}" "${c#*,}" click 1
  sleep 3
done
sleep 3
shoot ovistat-read
log "started under wine: ${started[*]}"
log "screenshots in $shots"
[ ${#started[@]} -eq 3 ] || { log "not every program started"; exit 1; }
