#!/usr/bin/env bash
# Sets up, builds, tests and starts the module on Debian 12.
#
#   bash setup.sh run        install what is missing, build, start the module against the
#                            companion telephone system (under Xvfb when there is no display)
#   bash setup.sh test       install what is missing, build, run every test
#   bash setup.sh sanitizer  the same tests in the AddressSanitizer/UBSan build
#   bash setup.sh deps       only install what is missing
set -euo pipefail
cd "$(dirname "$0")"

PAKETE=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  xvfb xauth xdotool x11-utils x11-apps x11-session-utils imagemagick dbus dbus-x11
  python3 python3-xlib
  libsm-dev libice-dev python3-dbus python3-gi openbox trayer
  dpkg-dev lintian desktop-file-utils file fakeroot
  man-db appstream systemd librsvg2-bin
  clang libclang-rt-14-dev valgrind
  qt6-translations-l10n xdg-utils
  gdb devscripts
  ser2net iproute2
  tio
)

als_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

abhaengigkeiten() {
  local fehlen=()
  for p in "${PAKETE[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlen+=("$p")
  done
  if [ ${#fehlen[@]} -gt 0 ]; then
    echo "setup: installing ${fehlen[*]}"
    als_root apt-get update -qq
    als_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${fehlen[@]}"
  fi
  ser2net_dienst_aus
}

# ser2net is there for the tests of network ports, which start their own on 127.0.0.1. The
# package's service would offer /dev/ttyS0 and /dev/ttyS1 on localhost: it is kept from
# starting and, where it runs, stopped by its own pid file (never by name: a test's ser2net
# may be running).
ser2net_dienst_aus() {
  dpkg-query -W -f='${Status}' ser2net 2>/dev/null | grep -q 'install ok installed' || return 0
  if [ -d /run/systemd/system ]; then
    als_root systemctl disable --now ser2net.service >/dev/null 2>&1 || true
  else
    als_root update-rc.d ser2net disable >/dev/null 2>&1 || true
  fi
  local pid
  pid=$(cat /run/ser2net.pid 2>/dev/null || true)
  if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/sbin/ser2net ]; then
    als_root kill "$pid" || true
  fi
}

bauen() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
}

case "${1:-}" in
  deps)
    abhaengigkeiten ;;
  test)
    abhaengigkeiten
    bauen release
    ctest --preset release -j"$(nproc)" ;;
  sanitizer)
    abhaengigkeiten
    bauen debug
    ctest --preset debug -j"$(nproc)" -LE paket_test ;;
  run)
    abhaengigkeiten
    bauen release
    exec /usr/bin/python3 tools/vorfuehren.py --bau build/release ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
esac
