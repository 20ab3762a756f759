#!/usr/bin/env bash
# ostra-empfang --version and --help answer without a display and touch none: no DISPLAY, no
# WAYLAND_DISPLAY, no QT_QPA_PLATFORM, as over SSH. The version is the CMake project's, and
# ostra-com carries the same. A stdout that cannot take the answer gives status 1.
# Without a display the module ends with one German line and status 1 (no abort, no core);
# an argument known neither to the module nor to Qt gives the usage and status 2.
#
#   bash aufruf_test.sh <build dir> <source dir>
set -uo pipefail
BAU=$(realpath "$1")
MODUL=$BAU/src/ostra-empfang
COM=$BAU/tools/ostra-com/ostra-com
FEHLER=0
bestanden() { echo "PASS: $*"; }
durchgefallen() { echo "FAIL: $*"; FEHLER=1; }

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BAU/CMakeCache.txt")
[ -n "$VERSION" ] || { echo "FAIL: no project version in $BAU/CMakeCache.txt"; exit 1; }
ARBEIT=$(mktemp -d "${TMPDIR:-/tmp}/ostra-aufruf.XXXXXX")
trap 'rm -rf "$ARBEIT"' EXIT

# A generous deadline: without the answer the module would wait for a display or abort.
ohne_anzeige() { timeout -k 2 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@"; }

aus=$(cd "$ARBEIT" && ohne_anzeige "$MODUL" --version 2>"$ARBEIT/fehler")
status=$?
[ "$status" -eq 0 ] && [ "$aus" = "ostra-empfang $VERSION" ] && [ ! -s "$ARBEIT/fehler" ] &&
    bestanden "--version prints 'ostra-empfang $VERSION' and ends with 0, without a display" ||
    durchgefallen "--version: status $status, '$aus', stderr: $(cat "$ARBEIT/fehler")"

for hilfe in --help -h; do
    aus=$(cd "$ARBEIT" && ohne_anzeige "$MODUL" "$hilfe" 2>"$ARBEIT/fehler")
    status=$?
    fehlt=""
    for wort in "dosdevices/comN" "/dev/ttyS{n-1}" "kunde/kunde.ini" "kunde/ostra_empf.ini" "ComDaten" \
        "ostra-com set" "dialout" "Programmverzeichnis: $BAU/src" "$VERSION"; do
        [[ "$aus" == *"$wort"* ]] || fehlt+=" '$wort'"
    done
    [ "$status" -eq 0 ] && [ -z "$fehlt" ] && [ ! -s "$ARBEIT/fehler" ] &&
        bestanden "$hilfe explains COMn, dosdevices and the settings files, ends with 0, without a display" ||
        durchgefallen "$hilfe: status $status, missing$fehlt: $aus $(cat "$ARBEIT/fehler")"
done

# The answer comes first, also after Qt's own arguments.
aus=$(ohne_anzeige "$MODUL" -platform xcb --version 2>&1)
[ "$aus" = "ostra-empfang $VERSION" ] && bestanden "--version after Qt's -platform xcb still answers first" ||
    durchgefallen "-platform xcb --version: $aus"

ohne_anzeige "$MODUL" --version >/dev/full 2>/dev/null
status=$?
[ "$status" -eq 1 ] && bestanden "--version into a full stdout ends with 1" ||
    durchgefallen "--version >/dev/full ended with $status"

# The module's start without a display, from a program directory of its own with a dangling
# com1 (no start here may reach a real port, and no other test's module is found running).
PROGRAMM=$ARBEIT/programm
mkdir -p "$PROGRAMM/dosdevices" "$PROGRAMM/kunde/empfang"
cp "$MODUL" "$PROGRAMM/ostra-empfang"
ln -s "$ARBEIT/kein-geraet" "$PROGRAMM/dosdevices/com1"
# A display number that nobody serves: the first free one from 900 on.
frei=900
while [ -e "/tmp/.X11-unix/X$frei" ] || [ -e "/tmp/.X$frei-lock" ]; do frei=$((frei + 1)); done
while IFS='|' read -r was umgebung grund; do
    # shellcheck disable=SC2086
    (cd "$ARBEIT" && ulimit -c unlimited && ohne_anzeige $umgebung "$PROGRAMM/ostra-empfang" >"$ARBEIT/aus" 2>"$ARBEIT/fehler")
    status=$?
    fehler=$(cat "$ARBEIT/fehler")
    if [ "$status" -eq 1 ] && [ "$(wc -l <"$ARBEIT/fehler")" -eq 1 ] && [[ "$fehler" == *"keine Anzeige erreichbar ($grund)"* ]] &&
        [[ "$fehler" == *"grafischen Sitzung"* ]] && [ ! -s "$ARBEIT/aus" ] && ! compgen -G "$ARBEIT/core*" >/dev/null; then
        bestanden "$was: one German line on stderr, status 1, no core"
    else
        durchgefallen "$was: status $status, stderr: $fehler"
    fi
    rm -f "$ARBEIT"/core*
done <<EOF2
no DISPLAY, as over ssh|QT_QPA_PLATFORM=xcb|DISPLAY ist nicht gesetzt
a DISPLAY that does not answer|QT_QPA_PLATFORM=xcb DISPLAY=:$frei|die Anzeige :$frei antwortet nicht
no such platform plugin|QT_QPA_PLATFORM=gibtsnicht|die Qt-Plattform "gibtsnicht" lässt sich nicht starten
EOF2

for falsch in --hilfe "-platform xcb -x" COM1; do
    # shellcheck disable=SC2086
    (cd "$ARBEIT" && ohne_anzeige "$PROGRAMM/ostra-empfang" $falsch >"$ARBEIT/aus" 2>"$ARBEIT/fehler")
    status=$?
    [ "$status" -eq 2 ] && grep -q '^Aufruf: ostra-empfang' "$ARBEIT/fehler" && grep -q 'unbekanntes Argument' "$ARBEIT/fehler" &&
        [ ! -s "$ARBEIT/aus" ] && bestanden "'$falsch': the usage on stderr, status 2, before any display" ||
        durchgefallen "'$falsch': status $status, stderr: $(cat "$ARBEIT/fehler")"
done

aus=$(ohne_anzeige "$COM" --version)
[ "$aus" = "ostra-com $VERSION" ] && bestanden "ostra-com --version carries the same version" ||
    durchgefallen "ostra-com --version: $aus"

exit "$FEHLER"
