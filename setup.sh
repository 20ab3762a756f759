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
