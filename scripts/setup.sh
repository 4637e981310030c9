#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with; skips what is there.
# --windows adds what scripts/windows.sh needs beyond that (Qt's host tools for its shaders).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format
  qt6-base-dev libqcustomplot-dev libqcustomplot2.1-qt6
  qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n locales
  xvfb xauth fonts-dejavu-core
  libsqlite3-dev sqlite3
  libmosquitto-dev mosquitto openssl nlohmann-json3-dev
  qt6-multimedia-dev
  ser2net
  g++-mingw-w64-x86-64-posix wine wine64 tcl dpkg-dev
)
if [ "${1:-}" = --windows ]; then
  packages=(qt6-shadertools-dev qt6-shader-baker zip x11-apps xdotool imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The run scripts start the programs in a Ukrainian locale (dates, decimal sign, Qt's own
# dialogs); generate it where the system lacks it.
if ! locale -a 2>/dev/null | grep -qix 'uk_UA\.utf-\?8'; then
  echo "setup: generating the uk_UA.UTF-8 locale"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/locale.gen ]; then
    $sudo sed -i 's/^# *\(uk_UA\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^uk_UA\.UTF-8 UTF-8' /etc/locale.gen || echo 'uk_UA.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  else
    $sudo localedef -i uk_UA -f UTF-8 uk_UA.UTF-8
  fi
fi
