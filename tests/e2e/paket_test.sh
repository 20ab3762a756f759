#!/usr/bin/env bash
# The Debian packages as an administrator gets them: built with CPack from the build directory
# (the customer's ostra-empfang and the dealers' and tests' ostra-empfang-werkzeuge, which alone
# holds the companion telephone system), checked by lintian and desktop-file-validate,
# unpacked with dpkg -x into a temporary root,
# its maintainer scripts run against that root (as dpkg runs them without chroot, with
# DPKG_ROOT), and the unpacked module started there under Xvfb against the unpacked companion
# telephone system. Nothing is installed on this machine.
#
#   bash paket_test.sh <build dir> <source dir>
#
# The package's links /opt/ostra-empfang/{kunde,dosdevices} are absolute and name
# /var/opt/ostra-empfang/...; in the temporary root they are re-pointed to the same place
# inside the root. The module then runs from the unpacked /opt tree itself, so the layout
# under test is the package's own and not a copy made for the test.
set -uo pipefail

PAKET=ostra-empfang
GRUPPE=ostra

bestanden() { echo "PASS: $*"; }
durchgefallen() { echo "FAIL: $*"; FEHLER=1; }
FEHLER=0

# Waits up to $2 seconds for a line matching the regular expression $3 in file $1.
warte_auf_zeile() {
    local datei=$1 muster=$3 ende=$((SECONDS + $2))
    while ((SECONDS <= ende)); do
        LC_ALL=C grep -Eq -- "$muster" "$datei" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for process $1 (a child of this shell) to end; its status in $STATUS.
warte_auf_ende() {
    local pid=$1 ende=$((SECONDS + $2))
    while ((SECONDS <= ende)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

modus_und_gruppe() { stat -c '%a %G' "$1"; }

# --- maintainer scripts, run as root (or under fakeroot for a developer's account) ------
# $1 the temporary root, $2 the control directory, $3 what to run: einrichten | entfernen
skripte() {
    local wurzel=$1 steuer=$2 daten="$1/var/opt/$PAKET"
    export DPKG_ROOT=$wurzel DPKG_ADMINDIR=$wurzel/var/lib/dpkg
    case $3 in
    einrichten)
        # The customer's own settings are there before the package is configured, and an
        # administrator keeps the port links for root alone with dpkg-statoverride.
        mkdir -p "$DPKG_ADMINDIR"
        echo "root root 0755 /var/opt/$PAKET/dosdevices" >"$DPKG_ADMINDIR/statoverride"
        local eigene
        eigene=$(sha256sum <"$daten/kunde/ostra_empf.ini")
        # The group as on a machine that has none yet: getent says so, and what makes it is
        # recorded (and then done, so that the folders can be given to it).
        local werkzeug=$wurzel/../werkzeug
        mkdir -p "$werkzeug"
        for programm in getent addgroup groupadd; do
            printf '#!/bin/sh\necho "%s $*" >>"%s/aufrufe"\n[ "%s $1 $2" = "getent group %s" ] && exit 2\nexec %s "$@"\n' \
                "$programm" "$werkzeug" "$programm" "$GRUPPE" "$(command -v "$programm")" >"$werkzeug/$programm"
            chmod +x "$werkzeug/$programm"
        done
        if ! PATH=$werkzeug:$PATH sh "$steuer/postinst" configure; then
            durchgefallen "postinst configure (first install) failed"
            return
        fi
        grep -qx "addgroup --quiet --system $GRUPPE" "$werkzeug/aufrufe" && ! grep -q '^groupadd' "$werkzeug/aufrufe" &&
            bestanden "postinst makes the group $GRUPPE with Debian's addgroup --system" ||
            durchgefallen "the group was made by: $(grep -v '^getent' "$werkzeug/aufrufe" | tr '\n' ';')"
        local falsch=""
        for ordner in kunde kunde/empfang kunde/firmen; do
            [ "$(modus_und_gruppe "$daten/$ordner")" = "2775 $GRUPPE" ] || falsch+=" $ordner=$(modus_und_gruppe "$daten/$ordner")"
        done
        [ -z "$falsch" ] && bestanden "postinst gives kunde/, empfang/, firmen/ to $GRUPPE, setgid, group-writable" ||
            durchgefallen "postinst left directories as:$falsch"
        [ "$(modus_und_gruppe "$daten/dosdevices")" = "755 root" ] &&
            bestanden "postinst leaves a directory under dpkg-statoverride alone" ||
            durchgefallen "postinst changed dosdevices/ despite dpkg-statoverride: $(modus_und_gruppe "$daten/dosdevices")"
        [ "$(sha256sum <"$daten/kunde/ostra_empf.ini")" = "$eigene" ] &&
            bestanden "postinst keeps an existing ostra_empf.ini byte for byte" ||
            durchgefallen "postinst changed the existing ostra_empf.ini"
        if cmp -s "$wurzel/opt/$PAKET/vorgaben/kunde.ini" "$daten/kunde/kunde.ini" &&
            [ "$(modus_und_gruppe "$daten/kunde/kunde.ini")" = "664 $GRUPPE" ]; then
            bestanden "postinst puts the missing kunde.ini in from the defaults, writable for $GRUPPE"
        else
            durchgefallen "kunde.ini after postinst: $(modus_und_gruppe "$daten/kunde/kunde.ini" 2>&1)"
        fi
        if compgen -G "$daten/kunde/*.neu.*" >/dev/null; then
            durchgefallen "postinst left a temporary file in kunde/: $(ls "$daten/kunde/")"
        fi

        # An upgrade: dpkg leaves existing directories and files as they are and configures
        # again. The administrator's changes and the edited settings must stay.
        printf '[SERIELL]\r\nComDaten=|1|19200|e,7,1|\r\n' >"$daten/kunde/kunde.ini"
        chmod 2770 "$daten/kunde/firmen"
        local kunde_vorher
        kunde_vorher=$(sha256sum <"$daten/kunde/kunde.ini")
        if ! sh "$steuer/postinst" configure 2.01.1006; then
            durchgefallen "postinst configure (upgrade) failed"
            return
        fi
        [ "$(sha256sum <"$daten/kunde/kunde.ini")" = "$kunde_vorher" ] &&
            [ "$(sha256sum <"$daten/kunde/ostra_empf.ini")" = "$eigene" ] &&
            bestanden "an upgrade keeps both settings files" ||
            durchgefallen "an upgrade changed a settings file"
        [ "$(modus_und_gruppe "$daten/kunde/firmen")" = "2770 $GRUPPE" ] &&
            bestanden "an upgrade keeps a mode the administrator set" ||
            durchgefallen "an upgrade reset firmen/ to $(modus_und_gruppe "$daten/kunde/firmen")"
        ;;
    entfernen)
        # dpkg has removed the package's own files before it purges; what stays below
        # /var/opt is the customer's.
        touch "$daten/kunde/firmen/filter01.dat"
        if ! sh "$steuer/postrm" purge; then
            durchgefallen "postrm purge failed"
            return
        fi
        if [ ! -e "$daten/kunde/ostra_empf.ini" ] && [ ! -e "$daten/kunde/kunde.ini" ] &&
            [ ! -e "$daten/kunde/empfang" ] && [ -e "$daten/kunde/firmen/filter01.dat" ]; then
            bestanden "purge removes settings and log, keeps the customer's filter lists"
        else
            durchgefallen "after purge: $(cd "$daten" && find . | tr '\n' ' ')"
        fi
        # The main script put the rule ostra-com wrote there as com1, an administrator's own
        # rule of such a name as com2, and another program's rule.
        local regeln=$wurzel/etc/udev/rules.d
        [ ! -e "$regeln/70-ostra-empfang-com1.rules" ] && [ -f "$regeln/70-ostra-empfang-com2.rules" ] &&
            [ -f "$regeln/99-andere.rules" ] &&
            bestanden "purge removes the udev rule ostra-com wrote and keeps the administrator's" ||
            durchgefallen "udev rules after purge: $(ls "$regeln" | tr '\n' ' ')"
        ;;
    esac
}

# --- the unpacked module against the companion, inside dbus-run-session -----------------
# $1 the temporary root, $2 a scratch directory
laufzeit() {
    local wurzel=$1 arbeit=$2 programm="$1/opt/$PAKET" kunde="$1/var/opt/$PAKET/kunde"
    # Globals, for the exit trap: whatever was started and is still running goes with us.
    XVFB="" ANLAGE="" MODUL=""
    trap 'for pid in $MODUL $ANLAGE $XVFB; do kill -KILL "$pid" 2>/dev/null && { wait "$pid"; } 2>/dev/null; done' EXIT
    trap 'exit 1' TERM INT
    export XDG_RUNTIME_DIR=$arbeit/laufzeit
    mkdir -m 0700 "$XDG_RUNTIME_DIR"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$arbeit/anzeige" 2>"$arbeit/xvfb.log" &
    XVFB=$!
    if ! warte_auf_zeile "$arbeit/anzeige" 10 '^[0-9]+$'; then
        durchgefallen "Xvfb did not start: $(cat "$arbeit/xvfb.log")"
        return
    fi
    DISPLAY=":$(head -n1 "$arbeit/anzeige")"
    export DISPLAY QT_QPA_PLATFORM=xcb

    if [ ! -x "$programm/ostra-tk-anlage" ]; then
        durchgefallen "the package has no companion telephone system at /opt/$PAKET/ostra-tk-anlage"
        return
    fi
    "$programm/ostra-tk-anlage" --programm "$programm" --port 1 </dev/null >"$arbeit/anlage.log" 2>&1 &
    ANLAGE=$!
    if ! warte_auf_zeile "$arbeit/anlage.log" 10 'BEREIT'; then
        durchgefallen "the companion did not come up: $(cat "$arbeit/anlage.log")"
        return
    fi
    [ -L "$wurzel/var/opt/$PAKET/dosdevices/com1" ] &&
        bestanden "the companion's com1 lands in /var/opt/$PAKET/dosdevices through the link" ||
        durchgefallen "com1 is not in /var/opt/$PAKET/dosdevices"

    "$programm/ostra-empfang" >"$arbeit/modul.log" 2>&1 &
    MODUL=$!
    if warte_auf_zeile "$arbeit/anlage.log" 20 '\bACK\b'; then
        bestanden "the unpacked module opens COM1 and sends ACK in ETX mode"
    else
        durchgefallen "no ACK from the module within 20 s"
        echo "--- companion:"; cat "$arbeit/anlage.log"
        echo "--- module:"; cat "$arbeit/modul.log"
        return
    fi
    # The debug log is written as Windows-1252, hence the dot for the umlaut.
    if warte_auf_zeile "$kunde/empfang/debug.geb" 5 'Schnittstelle ge.ffnet'; then
        bestanden "the debug log reaches /var/opt/$PAKET/kunde/empfang through the kunde link"
    else
        durchgefallen "no 'Schnittstelle geöffnet' in kunde/empfang/debug.geb:"
        iconv -f WINDOWS-1252 -t UTF-8 "$kunde/empfang/debug.geb" 2>&1
    fi

    kill -TERM "$MODUL"
    if warte_auf_ende "$MODUL" 15; then
        MODUL=""
        [ "$STATUS" -eq 0 ] && bestanden "SIGTERM ends the module with status 0" ||
            durchgefallen "the module ended with status $STATUS after SIGTERM"
    else
        durchgefallen "the module did not end within 15 s of SIGTERM"
        return
    fi
    if warte_auf_zeile "$arbeit/anlage.log" 5 '\bSI\b'; then
        local acks sis
        acks=$(grep -cE '\bACK\b' "$arbeit/anlage.log")
        sis=$(grep -cE '\bSI\b' "$arbeit/anlage.log")
        [ "$acks" -eq 1 ] && [ "$sis" -eq 1 ] && bestanden "the link is signed off with one SI after one ACK" ||
            durchgefallen "$acks ACK and $sis SI on the wire, expected one each"
    else
        durchgefallen "no SI on the wire after SIGTERM"
    fi
    # The quiet exit saves the window position into the customer's file, the rest stays.
    if grep -q '^StartX=' "$kunde/ostra_empf.ini" && grep -q '^Endzeichen=3' "$kunde/ostra_empf.ini" &&
        grep -q '^; vom Kunden' "$kunde/ostra_empf.ini"; then
        bestanden "the exit writes the position into the existing ostra_empf.ini and keeps the rest"
    else
        durchgefallen "ostra_empf.ini after the exit: $(tr '\r\n' '  ' <"$kunde/ostra_empf.ini")"
    fi

    kill -TERM "$ANLAGE"
    if warte_auf_ende "$ANLAGE" 5; then
        ANLAGE=""
    else
        durchgefallen "the companion did not end on SIGTERM"
    fi
    if ((FEHLER)); then
        echo "--- companion:"; cat "$arbeit/anlage.log"
        echo "--- module:"; cat "$arbeit/modul.log"
    fi
}

# --- the technician's kit: commands, manual pages, metadata, icons, the user service -------
# $1 the unpacked root, $2 a scratch directory
technikerkoffer() {
    local wurzel=$1 arbeit=$2 programm="$1/opt/$PAKET" doku="$1/usr/share/doc/$PAKET"
    local fehlt=""
    for name in ostra-empfang ostra-com ostra-tk-anlage; do
        [ "$(readlink "$wurzel/usr/bin/$name")" = "/opt/$PAKET/$name" ] && [ -x "$programm/$name" ] || fehlt+=" $name"
    done
    [ -z "$fehlt" ] && bestanden "/usr/bin/{ostra-empfang,ostra-com,ostra-tk-anlage} lead to /opt/$PAKET" ||
        durchgefallen "programs or /usr/bin links missing:$fehlt"
    local version
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$programm/ostra-empfang" --version)
    [ "$version" = "ostra-empfang $VERSION" ] && bestanden "the packaged module answers --version without a display" ||
        durchgefallen "the packaged module's --version: '$version'"

    # Manual pages: German in de/man1, English in man1, each rendering without a warning.
    if command -v man >/dev/null; then
        local seite warnungen text
        for seite in usr/share/man/man1/{ostra-empfang,ostra-com,ostra-tk-anlage}.1.gz \
            usr/share/man/de/man1/{ostra-empfang,ostra-com,ostra-tk-anlage}.1.gz; do
            if [ ! -f "$wurzel/$seite" ]; then
                durchgefallen "/$seite is missing"
                continue
            fi
            warnungen=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$wurzel/$seite" 2>&1 >/dev/null)
            text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$wurzel/$seite" 2>/dev/null)
            if [ -z "$warnungen" ] && [[ "$text" == *"$VERSION"* ]] && [[ "$text" == *ostra* ]]; then
                bestanden "man --warnings -l /$seite renders without a warning"
            else
                durchgefallen "/$seite: ${warnungen:-the rendered page lacks the version}"
            fi
        done
        LC_ALL=C.UTF-8 man -l "$wurzel/usr/share/man/de/man1/ostra-com.1.gz" 2>/dev/null | grep '^RÜCKGABEWERT' >/dev/null &&
            LC_ALL=C.UTF-8 man -l "$wurzel/usr/share/man/man1/ostra-com.1.gz" 2>/dev/null | grep '^EXIT STATUS' >/dev/null &&
            bestanden "ostra-com(1) gives the exit status in German and English" ||
            durchgefallen "ostra-com(1) lacks its exit status section"
    else
        echo "SKIPPED: man is missing (package man-db): manual pages not rendered"
    fi

    local liesmich
    liesmich=$(zcat "$doku/README.Debian.gz" 2>/dev/null)
    fehlt=""
    for wort in "ostra-com list" "sudo ostra-com set com1" "adduser <benutzer> dialout" "adduser <benutzer> ostra" \
        "Abziehen" "journalctl --user -t ostra-empfang" "03:00" "ID_MM_DEVICE_IGNORE"; do
        [[ "$liesmich" == *"$wort"* ]] || fehlt+=" '$wort'"
    done
    [ -z "$fehlt" ] && bestanden "README.Debian (German): mapping a port, dialout and ostra, unplugging, the journal, the nightly reset" ||
        durchgefallen "README.Debian lacks$fehlt"

    # AppStream: valid, and naming the menu entry and the icon the package ships.
    local metainfo=$wurzel/usr/share/metainfo/example.kolmar.ostra_empfang.metainfo.xml
    if [ ! -f "$metainfo" ]; then
        durchgefallen "no AppStream metadata in /usr/share/metainfo"
    elif command -v appstreamcli >/dev/null; then
        if appstreamcli validate --no-net "$metainfo" >"$arbeit/appstream.log" 2>&1 &&
            grep -q "<launchable type=\"desktop-id\">$PAKET.desktop</launchable>" "$metainfo" &&
            grep -q "<release version=\"$VERSION\"" "$metainfo"; then
            bestanden "appstreamcli validate accepts the metadata ($(tail -n1 "$arbeit/appstream.log" | tr -d '✔'))"
        else
            durchgefallen "AppStream metadata: $(cat "$arbeit/appstream.log")"
        fi
    else
        echo "SKIPPED: appstreamcli is missing (package appstream): metadata not validated"
    fi

    # Icons: every hicolor size as a PNG of exactly that size, and the SVG.
    fehlt=""
    local groesse bild
    for groesse in 16 22 24 32 48 64 128 256; do
        bild=$wurzel/usr/share/icons/hicolor/${groesse}x$groesse/apps/$PAKET.png
        [[ "$(file -b "$bild" 2>/dev/null)" == "PNG image data, $groesse x $groesse,"* ]] || fehlt+=" ${groesse}px"
    done
    grep -q '<svg' "$wurzel/usr/share/icons/hicolor/scalable/apps/$PAKET.svg" 2>/dev/null || fehlt+=" scalable"
    [ -z "$fehlt" ] && bestanden "icons in hicolor 16 to 256 px and as SVG" || durchgefallen "icons missing or of the wrong size:$fehlt"

    # The udev rule for ModemManager: the packaged ostra-com writes exactly the documented form.
    # The fake machine says that /dev/null is an FTDI adapter; nothing is opened.
    local fake=$arbeit/maschine rdev geraet
    rdev=$(stat -c '%Hr:%Lr' /dev/null)
    geraet=$fake/sys/devices/pci0000:00/usb1/1-2
    mkdir -p "$fake/dev" "$fake/sys/class/tty" "$fake/sys/dev/char" "$fake/usr/sbin" "$fake/etc/udev/rules.d" \
        "$geraet/1-2:1.0/ttyUSB0/tty/ttyUSB0" "$arbeit/probe/dosdevices"
    printf '0403\n' >"$geraet/idVendor"
    printf '6001\n' >"$geraet/idProduct"
    printf 'A9Z8\n' >"$geraet/serial"
    printf '%s\n' "$rdev" >"$geraet/1-2:1.0/ttyUSB0/tty/ttyUSB0/dev"
    ln -s ../../../ttyUSB0 "$geraet/1-2:1.0/ttyUSB0/tty/ttyUSB0/device"
    ln -s ../../../../../../../class/tty "$geraet/1-2:1.0/ttyUSB0/tty/ttyUSB0/subsystem"
    ln -s "../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0" "$fake/sys/dev/char/$rdev"
    ln -s /dev/null "$fake/dev/ttyUSB0"
    : >"$fake/usr/sbin/ModemManager"
    local erwartet
    erwartet=$(grep -v '^#' "$doku/examples/70-ostra-empfang-comN.rules" 2>/dev/null | sed 's/VVVV/0403/g; s/PPPP/6001/g; s/SERIENNUMMER/A9Z8/g')
    local ausgabe status
    ausgabe=$("$programm/ostra-com" --programm "$arbeit/probe" --wurzel "$fake" set com1 /dev/ttyUSB0 2>&1)
    status=$?
    # The rule as ostra-com made it, for the purge to find.
    if [ -f "$fake/etc/udev/rules.d/70-ostra-empfang-com1.rules" ]; then
        cp "$fake/etc/udev/rules.d/70-ostra-empfang-com1.rules" "$arbeit/regel"
    else
        grep -E '^(# |ACTION)' <<<"$ausgabe" >"$arbeit/regel"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        [ "$status" -eq 0 ] && [ -n "$erwartet" ] &&
            [ "$(grep -v '^#' "$fake/etc/udev/rules.d/70-ostra-empfang-com1.rules" 2>&1)" = "$erwartet" ] &&
            bestanden "as root ostra-com set writes the documented udev rule (ENV{ID_MM_DEVICE_IGNORE}=\"1\")" ||
            durchgefallen "the udev rule (status $status): $ausgabe / $(cat "$fake/etc/udev/rules.d/70-ostra-empfang-com1.rules" 2>&1)"
    else
        [ "$status" -eq 0 ] && [[ "$ausgabe" == *"$erwartet"* ]] &&
            bestanden "ostra-com set prints the documented udev rule for root to write" ||
            durchgefallen "the udev rule (status $status): $ausgabe"
    fi

    # The user service: verified by systemd, restarted on failure, started with the session.
    local einheit=$wurzel/usr/lib/systemd/user/$PAKET.service autostart=$wurzel/etc/xdg/autostart/$PAKET.desktop
    if grep -qx 'Restart=on-failure' "$einheit" && grep -qx 'PartOf=graphical-session.target' "$einheit" &&
        grep -qx 'WantedBy=graphical-session.target' "$einheit" && grep -qx 'Environment=QT_QPA_PLATFORM=xcb' "$einheit" &&
        grep -q '^StartLimitBurst=' "$einheit" && [ "$(sed -n 's/^RestartSec=//p' "$einheit")" -le 9 ] &&
        [ "$(readlink "$wurzel/usr/lib/systemd/user/graphical-session.target.wants/$PAKET.service")" = "../$PAKET.service" ]; then
        bestanden "the user unit restarts on failure within 10 s, with a start limit, enabled for graphical-session.target"
    else
        durchgefallen "the user unit: $(grep -v '^#' "$einheit" | tr '\n' ' ')"
    fi
    grep -qx 'X-systemd-skip=true' "$autostart" && grep -qx 'X-GNOME-HiddenUnderSystemd=true' "$autostart" &&
        bestanden "the autostart entry is skipped where the unit runs (X-systemd-skip, X-GNOME-HiddenUnderSystemd)" ||
        durchgefallen "the autostart entry lacks X-systemd-skip=true or X-GNOME-HiddenUnderSystemd=true"
    if command -v systemd-analyze >/dev/null; then
        # systemd looks for the program on this machine: the copy names the unpacked one.
        mkdir -p "$arbeit/einheit" "$arbeit/laufzeit-analyse"
        chmod 0700 "$arbeit/laufzeit-analyse"
        sed "s|/opt/$PAKET/|$programm/|g" "$einheit" >"$arbeit/einheit/$PAKET.service"
        if XDG_RUNTIME_DIR=$arbeit/laufzeit-analyse MANPATH=$wurzel/usr/share/man \
            systemd-analyze --user verify "$arbeit/einheit/$PAKET.service" >"$arbeit/analyse.log" 2>&1 &&
            [ ! -s "$arbeit/analyse.log" ]; then
            bestanden "systemd-analyze --user verify accepts the unit (and finds its manual pages)"
        else
            durchgefallen "systemd-analyze verify: $(cat "$arbeit/analyse.log")"
        fi
    else
        echo "SKIPPED: systemd-analyze is missing (package systemd): the unit is not verified"
    fi
    neustart "$einheit" "$arbeit"
}

# The unit's restart policy under a real user systemd: the module is stood in for by a shell
# that records its process and ends with status 0 on SIGUSR1; every other line is the unit's.
neustart() {
    local einheit=$1 arbeit=$2
    local zustand
    zustand=$(timeout 10 systemctl --user is-system-running 2>/dev/null)
    if [ ! -d /run/systemd/system ] || { [ "$zustand" != running ] && [ "$zustand" != degraded ]; }; then
        echo "SKIPPED: no user systemd on this machine: the restart after a crash is not tried"
        return
    fi
    local name=ostra-empfang-probe-$$ ort="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/systemd/user" pids=$arbeit/pids
    mkdir -p "$ort"
    sed -e "s|^ExecStart=.*|ExecStart=/bin/sh -c 'echo \$\$\$\$ >>$pids; trap \"exit 0\" USR1; while :; do sleep 1; done'|" \
        -e "s|^ExecCondition=.*|Environment=DISPLAY=:probe|" -e '/^\[Install\]/,$d' "$einheit" >"$ort/$name.service"
    timeout 30 systemctl --user daemon-reload
    timeout 30 systemctl --user start "$name.service"
    local erster zweiter ende
    erster=$(systemctl --user show -p MainPID --value "$name.service")
    kill -KILL "$erster" 2>/dev/null
    ende=$((SECONDS + 10))
    zweiter=$erster
    while ((SECONDS <= ende)) && { [ "$zweiter" = "$erster" ] || [ "$zweiter" = 0 ]; }; do
        sleep 0.2
        zweiter=$(systemctl --user show -p MainPID --value "$name.service")
    done
    [ "$zweiter" != "$erster" ] && [ "$zweiter" != 0 ] &&
        bestanden "after SIGKILL the unit is running again within 10 s" ||
        durchgefallen "after SIGKILL no new start within 10 s"
    kill -USR1 "$zweiter" 2>/dev/null
    sleep 6
    [ "$(systemctl --user is-active "$name.service")" != active ] && [ "$(wc -l <"$pids")" -eq 2 ] &&
        bestanden "an exit with status 0 keeps the unit ended" ||
        durchgefallen "after an exit with 0 the unit is $(systemctl --user is-active "$name.service"), $(wc -l <"$pids") starts"
    timeout 30 systemctl --user stop "$name.service" 2>/dev/null
    rm -f "$ort/$name.service"
    timeout 30 systemctl --user daemon-reload
}

case "${1:-}" in
__skripte)
    skripte "$2" "$3" "$4"
    exit "$FEHLER" ;;
__laufzeit)
    laufzeit "$2" "$3"
    exit "$FEHLER" ;;
esac

if [ $# -ne 2 ]; then
    echo "usage: bash $0 <build dir> <source dir>" >&2
    exit 2
fi
BAU=$(realpath "$1")

werkzeuge=(cpack dpkg-deb dpkg-shlibdeps file readelf lintian desktop-file-validate Xvfb dbus-run-session sha256sum)
[ "$(id -u)" -eq 0 ] || werkzeuge+=(fakeroot)
for werkzeug in "${werkzeuge[@]}"; do
    if ! command -v "$werkzeug" >/dev/null; then
        echo "SKIPPED: $werkzeug is missing (packages: cmake dpkg-dev file binutils lintian desktop-file-utils xvfb dbus fakeroot)"
        exit 0
    fi
done
als_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else fakeroot -- "$@"; fi
}

ARBEIT=$(mktemp -d "${TMPDIR:-/tmp}/ostra-paket.XXXXXX")
trap 'rm -rf "$ARBEIT"' EXIT
WURZEL=$ARBEIT/wurzel
STEUER=$ARBEIT/steuer

# --- build ---------------------------------------------------------------------------------
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BAU/CMakeCache.txt" 2>/dev/null)
if [ ! -f "$BAU/CPackConfig.cmake" ] || [ -z "$VERSION" ]; then
    echo "FAIL: $BAU has no CPackConfig.cmake or no project version: is it a configured build directory?"
    exit 1
fi
if ! cpack --config "$BAU/CPackConfig.cmake" -G DEB -B "$ARBEIT/paket" >"$ARBEIT/cpack.log" 2>&1; then
    echo "FAIL: cpack could not build the package"
    cat "$ARBEIT/cpack.log"
    exit 1
fi
DEB=$ARBEIT/paket/${PAKET}_${VERSION}_$(dpkg --print-architecture).deb
if [ ! -f "$DEB" ]; then
    echo "FAIL: no $(basename "$DEB"); cpack made: $(ls "$ARBEIT/paket")"
    exit 1
fi
WERKZEUGE=$ARBEIT/paket/${PAKET}-werkzeuge_${VERSION}_$(dpkg --print-architecture).deb
if [ ! -f "$WERKZEUGE" ]; then
    echo "FAIL: no $(basename "$WERKZEUGE"); cpack made: $(ls "$ARBEIT/paket")"
    exit 1
fi
bestanden "cpack builds $(basename "$DEB") and $(basename "$WERKZEUGE")"

# --- control data --------------------------------------------------------------------------
feld() { dpkg-deb -f "$DEB" "$1"; }
[ "$(feld Package)" = "$PAKET" ] && [ "$(feld Version)" = "$VERSION" ] && [ "$(feld Section)" = comm ] &&
    [ -n "$(feld Maintainer)" ] && bestanden "control: $PAKET $VERSION, section comm, maintainer $(feld Maintainer)" ||
    durchgefallen "control fields: $(dpkg-deb -f "$DEB" Package Version Section Maintainer | tr '\n' ' ')"
# Versioned entries for every library the binaries link are what dpkg-shlibdeps writes.
ABHAENGIG=$(feld Depends)
fehlend=""
for bibliothek in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6; do
    [[ ", $ABHAENGIG" == *", $bibliothek (>= "* ]] || fehlend+=" $bibliothek"
done
[ -z "$fehlend" ] && bestanden "Depends from dpkg-shlibdeps: $ABHAENGIG" ||
    durchgefallen "Depends lacks$fehlend: $ABHAENGIG"
# Help and log viewer hand their files to xdg-open; addgroup makes the group; Qt's own texts
# in German come with qt6-translations-l10n.
for paket in xdg-utils adduser qt6-translations-l10n; do
    [[ ", $ABHAENGIG," == *", $paket,"* || ", $ABHAENGIG" == *", $paket ("* ]] &&
        bestanden "Depends names $paket" || durchgefallen "Depends lacks $paket: $ABHAENGIG"
done

# The tools for dealers and tests: the companion alone, in a package of its own. (grep reads
# the whole listing: a grep -q that ends early breaks dpkg-deb's pipe, and pipefail counts it.)
[ "$(dpkg-deb -f "$WERKZEUGE" Package)" = "$PAKET-werkzeuge" ] &&
    dpkg-deb -c "$WERKZEUGE" | grep " \./opt/$PAKET/ostra-tk-anlage$" >/dev/null &&
    ! dpkg-deb -c "$DEB" | grep 'tk-anlage' >/dev/null &&
    bestanden "the companion ships in $PAKET-werkzeuge, not in the customer's $PAKET" ||
    durchgefallen "the companion's package: $(dpkg-deb -c "$DEB" "$WERKZEUGE" 2>&1 | grep tk-anlage | tr '\n' ' ')"

dpkg-deb -e "$DEB" "$STEUER"
[ "$(cat "$STEUER/conffiles" 2>/dev/null)" = "/etc/xdg/autostart/$PAKET.desktop" ] &&
    bestanden "the autostart entry is a conffile (an administrator's Hidden=true survives upgrades)" ||
    durchgefallen "conffiles: $(cat "$STEUER/conffiles" 2>&1)"

# --- contents ------------------------------------------------------------------------------
INHALT=$(dpkg-deb -c "$DEB")
fremd=$(awk '$2 != "root/root"' <<<"$INHALT")
[ -z "$fremd" ] && bestanden "every entry belongs to root:root" || durchgefallen "entries not root:root: $fremd"
# Settings are made by the postinst, never unpacked, so that no upgrade can overwrite them.
daten_dateien=$(awk '$6 ~ "^\\./var/" && $1 !~ /^d/' <<<"$INHALT")
[ -z "$daten_dateien" ] && bestanden "nothing but directories is shipped below /var" ||
    durchgefallen "files shipped below /var: $daten_dateien"

# --- hardened programs ---------------------------------------------------------------------
# Debian's build flags in every program of the package (hardening-check, package devscripts),
# and no RUNPATH of empty entries in the build tree, which the loader would read as the working
# directory. Control flow integrity (IBT, SHSTK) is a property of the whole link: Debian 12's C
# library ships its start files without it, so no program built here can have it, however
# its own code is compiled. Where even an empty program gets it from this compiler, it is
# asked of the package's programs too; else the test looks for the compiler's marks
# (endbr64) in the programs' own code.
haertung() {
    local arbeit=$1 ausgepackt=$2 programme=() name
    for name in ostra-empfang ostra-com ostra-tk-anlage; do
        programme+=("$ausgepackt/opt/$PAKET/$name")
    done
    local leer=""
    while IFS= read -r -d '' datei; do
        local pfad
        pfad=$(readelf -d "$datei" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
        [ -n "$pfad" ] || continue
        [[ ":$pfad:" == *::* ]] && leer+=" ${datei#"$BAU"/}=[$pfad]"
    done < <(find "$BAU" -type f -perm -u+x -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print0)
    [ -z "$leer" ] && bestanden "no program in the build tree has an empty RUNPATH entry" ||
        durchgefallen "programs with empty RUNPATH entries (the working directory):$leer"
    local runpath=""
    for datei in "${programme[@]}"; do
        readelf -d "$datei" | grep -E '\((RUNPATH|RPATH)\)' >/dev/null && runpath+=" $(basename "$datei")"
    done
    [ -z "$runpath" ] && bestanden "the package's programs carry no RUNPATH" ||
        durchgefallen "RUNPATH in the package's programs:$runpath"

    if ! command -v hardening-check >/dev/null; then
        echo "SKIPPED: hardening-check is missing (package devscripts): the build flags are not checked"
        return
    fi
    local cfi=ja
    printf 'int main(void) { return 0; }\n' >"$arbeit/leer.c"
    if ! cc -fcf-protection -o "$arbeit/leer" "$arbeit/leer.c" 2>/dev/null ||
        ! readelf -n "$arbeit/leer" | grep 'x86 feature: IBT, SHSTK' >/dev/null; then
        cfi=nein
    fi
    local bericht nein=""
    for datei in "${programme[@]}"; do
        bericht=$(hardening-check "$datei" 2>&1)
        while IFS= read -r zeile; do
            [[ "$zeile" == *": no"* ]] || continue
            [ "$cfi" = nein ] && [[ "$zeile" == *"Control flow integrity"* ]] && continue
            nein+=" $(basename "$datei"):${zeile%%:*}"
        done <<<"$bericht"
        # An empty program has two or three, from the compiler's own start files.
        if [ "$cfi" = nein ] && [ "$(objdump -d "$datei" | grep -c endbr64)" -lt 20 ]; then
            nein+=" $(basename "$datei"): no endbr64 in its code (-fcf-protection)"
        fi
    done
    [ -z "$nein" ] && bestanden "hardening-check: PIE, stack protector, fortified functions, RELRO and bind-now in all three programs" ||
        durchgefallen "hardening-check says no:$nein"
}

# --- lintian -------------------------------------------------------------------------------
lintian --fail-on error "$DEB" "$WERKZEUGE" >"$ARBEIT/lintian.log" 2>&1
LINTIAN=$?
grep -v 'root privileges is not recommended' "$ARBEIT/lintian.log" | sed 's/^/  lintian: /'
if [ "$LINTIAN" -eq 0 ] && ! grep -q '^E:' "$ARBEIT/lintian.log"; then
    bestanden "lintian finds no error"
else
    durchgefallen "lintian reports errors (status $LINTIAN)"
fi

# --- unpacked tree -------------------------------------------------------------------------
dpkg -x "$DEB" "$WURZEL"
dpkg -x "$WERKZEUGE" "$WURZEL"
PROGRAMM=$WURZEL/opt/$PAKET
haertung "$ARBEIT" "$WURZEL"
for eintrag in usr/share/applications/$PAKET.desktop etc/xdg/autostart/$PAKET.desktop; do
    if [ ! -f "$WURZEL/$eintrag" ]; then
        durchgefallen "/$eintrag is missing"
    elif meldung=$(desktop-file-validate "$WURZEL/$eintrag" 2>&1) && [ -z "$meldung" ]; then
        bestanden "desktop-file-validate /$eintrag"
    else
        durchgefallen "desktop-file-validate /$eintrag: $meldung"
    fi
done
MENUE=$WURZEL/usr/share/applications/$PAKET.desktop
if grep -qx 'Name=Ostra Empfangsmodul' "$MENUE" &&
    grep -qx "Exec=env QT_QPA_PLATFORM=xcb /opt/$PAKET/ostra-empfang" "$MENUE" && [ -x "$PROGRAMM/ostra-empfang" ] &&
    grep -qx "Icon=$PAKET" "$MENUE" && compgen -G "$WURZEL/usr/share/icons/hicolor/*/apps/$PAKET.png" >/dev/null &&
    grep -qx "Exec=env QT_QPA_PLATFORM=xcb /opt/$PAKET/ostra-empfang" "$WURZEL/etc/xdg/autostart/$PAKET.desktop"; then
    bestanden "menu entry 'Ostra Empfangsmodul' and autostart start the shipped module with the shipped icon"
else
    durchgefallen "the desktop entries do not match the shipped module and icon"
fi
if [ -f "$PROGRAMM/ostra.png" ] && [ -f "$PROGRAMM/vorgaben/ostra_empf.ini" ] && [ -f "$PROGRAMM/vorgaben/kunde.ini" ] &&
    [ -f "$PROGRAMM/hilfe/ostra-empfang.html" ] &&
    [ -d "$WURZEL/var/opt/$PAKET/kunde/empfang" ] && [ -d "$WURZEL/var/opt/$PAKET/kunde/firmen" ] &&
    [ -d "$WURZEL/var/opt/$PAKET/dosdevices" ] && [ -f "$WURZEL/usr/share/doc/$PAKET/copyright" ] &&
    [ -f "$WURZEL/usr/share/doc/$PAKET/changelog.gz" ]; then
    bestanden "program directory, data directories and documentation are in place"
else
    durchgefallen "the unpacked tree lacks a part: $(cd "$WURZEL" && find . | tr '\n' ' ')"
fi
# The default settings files as the customers' files are: Windows-1252 with CR LF.
for vorgabe in ostra_empf.ini kunde.ini; do
    datei=$PROGRAMM/vorgaben/$vorgabe
    if [ "$(wc -l <"$datei")" -gt 0 ] && [ "$(LC_ALL=C grep -c $'\r$' "$datei")" -eq "$(wc -l <"$datei")" ] &&
        [ "$(tail -c 2 "$datei" | od -An -tx1 | tr -d ' ')" = 0d0a ] && ! iconv -f UTF-8 -t UTF-8 "$datei" >/dev/null 2>&1 &&
        iconv -f WINDOWS-1252 -t UTF-8 "$datei" | grep '[äöüß]' >/dev/null; then
        bestanden "vorgaben/$vorgabe is Windows-1252 with CR LF"
    else
        durchgefallen "vorgaben/$vorgabe is not Windows-1252 text with CR LF: $(file -b "$datei")"
    fi
done
aenderungen=$(zcat "$WURZEL/usr/share/doc/$PAKET/changelog.gz")
[[ "$aenderungen" == *"group"*"ostra"* ]] && [[ "$aenderungen" == *"$PAKET-werkzeuge"* ]] &&
    [[ "$aenderungen" == *"qt6-translations-l10n"* ]] && [[ "$aenderungen" != *"for the dialout group"* ]] &&
    bestanden "the changelog tells of the group ostra, the tools package and Qt's German texts" ||
    durchgefallen "the changelog is not current: $aenderungen"

for verweis in kunde dosdevices; do
    ziel=$(readlink "$PROGRAMM/$verweis")
    if [ "$ziel" = "/var/opt/$PAKET/$verweis" ]; then
        bestanden "/opt/$PAKET/$verweis -> $ziel"
        ln -sfn "$WURZEL$ziel" "$PROGRAMM/$verweis"
    else
        durchgefallen "/opt/$PAKET/$verweis points to '$ziel'"
    fi
done

technikerkoffer "$WURZEL" "$ARBEIT"

# --- maintainer scripts and the module -------------------------------------------------------
# The customer's file from before the installation: ETX mode and the debug log on.
printf '; vom Kunden\r\n[ANZEIGE]\r\nDebug=-1\r\n\r\n[OPTIONEN]\r\nEndzeichen=3\r\n' >"$WURZEL/var/opt/$PAKET/kunde/ostra_empf.ini"
als_root bash "$0" __skripte "$WURZEL" "$STEUER" einrichten || FEHLER=1

timeout -k 5 180 dbus-run-session -- bash "$0" __laufzeit "$WURZEL" "$ARBEIT"
case $? in
0) ;;
124 | 137) durchgefallen "the run under Xvfb took longer than 180 s" ;;
*) FEHLER=1 ;;
esac

mkdir -p "$WURZEL/etc/udev/rules.d"
cp "$ARBEIT/regel" "$WURZEL/etc/udev/rules.d/70-ostra-empfang-com1.rules"
printf '# vom Administrator\nSUBSYSTEM=="tty", ENV{ID_MM_DEVICE_IGNORE}="1"\n' >"$WURZEL/etc/udev/rules.d/70-ostra-empfang-com2.rules"
printf 'SUBSYSTEM=="tty"\n' >"$WURZEL/etc/udev/rules.d/99-andere.rules"
als_root bash "$0" __skripte "$WURZEL" "$STEUER" entfernen || FEHLER=1

if ((FEHLER)); then
    echo "FAIL: the package test found faults (see the FAIL lines above)"
    exit 1
fi
echo "PASS: the package builds, passes lintian and desktop-file-validate, and runs unpacked"
