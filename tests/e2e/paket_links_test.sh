#!/usr/bin/env bash
# The package's maintainer scripts against a member of the group who has prepared the shared
# folders: links for every name the scripts use (and for the predictable temporary names of
# earlier versions), folders swapped for links to places outside. The scripts run as dpkg
# runs them without chroot (DPKG_ROOT) against a root laid out as dpkg unpacks the package;
# afterwards nothing outside the module's folders may have changed or appeared.
#
#   bash paket_links_test.sh <build dir> <source dir>
#
# Needs root: the member is a user id of its own (no account is needed for it; setpriv runs
# its commands), and postinst creates the system group ostra when it is missing. The test
# removes that group again when it made it.
set -uo pipefail

PAKET=ostra-empfang
GRUPPE=ostra

bestanden() { echo "PASS: $*"; }
durchgefallen() { echo "FAIL: $*"; FEHLER=1; }
FEHLER=0

if [ $# -ne 2 ]; then
    echo "usage: $0 <build dir> <source dir>" >&2
    exit 2
fi
QUELLEN=$(realpath "$2")
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: needs root (a second user plants the links; postinst creates the group $GRUPPE)"
    exit 0
fi
for werkzeug in setpriv groupadd groupdel getent sha256sum; do
    if ! command -v "$werkzeug" >/dev/null; then
        echo "SKIPPED: $werkzeug is missing"
        exit 0
    fi
done

ARBEIT=$(mktemp -d "${TMPDIR:-/tmp}/ostra-paket-links.XXXXXX")
GRUPPE_GEMACHT=0
getent group "$GRUPPE" >/dev/null || GRUPPE_GEMACHT=1
aufraeumen() {
    rm -rf "$ARBEIT"
    if [ "$GRUPPE_GEMACHT" -eq 1 ] && getent group "$GRUPPE" >/dev/null; then
        groupdel "$GRUPPE"
    fi
}
trap aufraeumen EXIT
chmod 0755 "$ARBEIT"

# A user id without an account: the member.
TAETER=47300
while getent passwd "$TAETER" >/dev/null; do TAETER=$((TAETER + 1)); done
ALTE_GID=$(getent group dialout | cut -d: -f3)
als_taeter() { setpriv --reuid="$TAETER" --regid="$TAETER" --groups="$ALTE_GID" -- "$@"; }

# Everything below $1 with kind, mode, owner, group, size and content hash.
abbild() {
    (cd "$1" && find . -printf '%p %y %m %u %g %s %l\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0r sha256sum)
}

# The root as dpkg -x and dpkg leave it before configure: /opt with the defaults, the /var/opt
# folders root:root 0755; $2 the state of an earlier version's folders (neu | alt).
wurzel_legen() {
    local wurzel=$1
    mkdir -p "$wurzel/opt/$PAKET/vorgaben" "$wurzel/var/lib/dpkg"
    cp "$QUELLEN/packaging/vorgaben/"*.ini "$wurzel/opt/$PAKET/vorgaben/"
    cp "$QUELLEN/packaging/postinst" "$QUELLEN/packaging/postrm" "$wurzel/"
    touch "$wurzel/var/lib/dpkg/statoverride"
    local daten="$wurzel/var/opt/$PAKET"
    install -d -m 0755 "$daten" "$daten/kunde" "$daten/kunde/empfang" "$daten/kunde/firmen" "$daten/dosdevices"
    if [ "$2" = alt ]; then
        # An earlier version gave the folders to dialout, setgid and group-writable; the
        # member is in that group.
        for ordner in "$daten/kunde" "$daten/kunde/empfang" "$daten/kunde/firmen" "$daten/dosdevices"; do
            chgrp dialout "$ordner"
            chmod 2775 "$ordner"
        done
    fi
}

skript() {
    DPKG_ROOT=$1 DPKG_ADMINDIR=$1/var/lib/dpkg sh "$1/$2" "${@:3}"
}

# Places outside the module's folders that the member would like root to change.
AUSSEN=$ARBEIT/aussen
mkdir -p "$AUSSEN/wie_neu" "$AUSSEN/wie_alt" "$AUSSEN/heim"
chmod 0755 "$AUSSEN/wie_neu"
chgrp dialout "$AUSSEN/wie_alt" && chmod 2775 "$AUSSEN/wie_alt"
printf 'root:x:0:0::/root:/bin/sh\n' >"$AUSSEN/passwd" && chmod 0600 "$AUSSEN/passwd"
printf 'PATH=/usr/bin\n' >"$AUSSEN/heim/.profile"
printf 'geheim\n' >"$AUSSEN/wie_alt/datei" && chgrp dialout "$AUSSEN/wie_alt/datei" && chmod 0640 "$AUSSEN/wie_alt/datei"
printf 'log\n' >"$AUSSEN/wie_neu/debug.geb"
VORHER=$(abbild "$AUSSEN")

# --- an upgrade from a version with dialout folders, prepared by the member ----------------
W=$ARBEIT/wurzel
wurzel_legen "$W" alt
D=$W/var/opt/$PAKET
# The missing ostra_empf.ini: the earlier script copied it in through the name
# "ostra_empf.ini.neu.<its PID>", so the member plants links under the names of the next
# PIDs (in one process, which takes no PID of that range), all to a root-owned file.
als_taeter /usr/bin/python3 -c '
import os, sys
ziel, ordner = sys.argv[1], sys.argv[2]
letzte = int(open("/proc/sys/kernel/ns_last_pid").read())
for pid in range(letzte + 1, letzte + 3000):
    os.symlink(ziel, "%s/ostra_empf.ini.neu.%d" % (ordner, pid))
' "$AUSSEN/passwd" "$D/kunde"
# kunde.ini is there: a link to a file in another user's home.
als_taeter ln -s "$AUSSEN/heim/.profile" "$D/kunde/kunde.ini"
# Folders swapped for links: one to a folder that looks like a fresh one (root:root 0755),
# one to a folder in the old group's state.
rmdir "$D/kunde/empfang" "$D/kunde/firmen"
als_taeter ln -s "$AUSSEN/wie_neu" "$D/kunde/empfang"
als_taeter ln -s "$AUSSEN/wie_alt" "$D/kunde/firmen"
# A link to a dialout file where the old group's files are moved.
als_taeter ln -s "$AUSSEN/wie_alt/datei" "$D/dosdevices/com1"

if skript "$W" postinst configure 2.01.1006 >"$ARBEIT/postinst.log" 2>&1; then
    bestanden "postinst configure (upgrade with planted links) succeeds"
else
    durchgefallen "postinst configure failed: $(cat "$ARBEIT/postinst.log")"
fi
[ "$(abbild "$AUSSEN")" = "$VORHER" ] && bestanden "postinst changed and created nothing outside the module's folders" ||
    durchgefallen "postinst changed something outside: $(diff <(echo "$VORHER") <(abbild "$AUSSEN"))"
[ "$(stat -c '%a %G' "$D/kunde")" = "2775 $GRUPPE" ] && [ "$(stat -c '%a %G' "$D/dosdevices")" = "2775 $GRUPPE" ] &&
    bestanden "the old group's folders move to $GRUPPE, their mode stays" ||
    durchgefallen "kunde/, dosdevices/ after postinst: $(stat -c '%n %a %G' "$D/kunde" "$D/dosdevices")"
[ -L "$D/kunde/kunde.ini" ] && [ -L "$D/kunde/empfang" ] && [ -L "$D/kunde/firmen" ] && [ -L "$D/dosdevices/com1" ] &&
    bestanden "the member's links stay links (nothing written through them)" ||
    durchgefallen "a planted link was replaced: $(ls -l "$D/kunde")"
if [ -f "$D/kunde/ostra_empf.ini" ] && [ ! -L "$D/kunde/ostra_empf.ini" ] &&
    cmp -s "$W/opt/$PAKET/vorgaben/ostra_empf.ini" "$D/kunde/ostra_empf.ini"; then
    bestanden "the missing ostra_empf.ini is put in from the defaults beside the planted names"
else
    durchgefallen "ostra_empf.ini after postinst: $(ls -l "$D/kunde/ostra_empf.ini" 2>&1)"
fi
ls -a "$D" | grep -q '^\.vorgabe\.' && durchgefallen "postinst left a temporary file in $D: $(ls -a "$D")" ||
    bestanden "postinst leaves no temporary file"

# --- purge with the member's links still in place -------------------------------------------
if skript "$W" postrm purge >"$ARBEIT/postrm.log" 2>&1; then
    bestanden "postrm purge (with planted links) succeeds"
else
    durchgefallen "postrm purge failed: $(cat "$ARBEIT/postrm.log")"
fi
[ "$(abbild "$AUSSEN")" = "$VORHER" ] && bestanden "postrm removed nothing outside the module's folders" ||
    durchgefallen "postrm changed something outside: $(diff <(echo "$VORHER") <(abbild "$AUSSEN"))"
[ ! -L "$D/kunde/ostra_empf.ini" ] && [ ! -L "$D/kunde/kunde.ini" ] &&
    bestanden "purge removes the settings names (the links themselves)" ||
    durchgefallen "purge left: $(ls -l "$D/kunde")"

# --- a first install: defaults put in whole, with the group; Windows names count -----------
W2=$ARBEIT/wurzel2
wurzel_legen "$W2" neu
D2=$W2/var/opt/$PAKET
printf '[SERIELL]\r\nComDaten=|2|9600|n,8,1|\r\n' >"$D2/kunde/KUNDE.INI"
if skript "$W2" postinst configure >"$ARBEIT/postinst2.log" 2>&1; then
    bestanden "postinst configure (first install) succeeds"
else
    durchgefallen "postinst configure (first install) failed: $(cat "$ARBEIT/postinst2.log")"
fi
falsch=""
for ordner in kunde kunde/empfang kunde/firmen dosdevices; do
    [ "$(stat -c '%a %U:%G' "$D2/$ordner")" = "2775 root:$GRUPPE" ] || falsch+=" $ordner=$(stat -c '%a %U:%G' "$D2/$ordner")"
done
[ -z "$falsch" ] && bestanden "first install gives the folders to $GRUPPE, setgid, group-writable" ||
    durchgefallen "folders after the first install:$falsch"
if cmp -s "$W2/opt/$PAKET/vorgaben/ostra_empf.ini" "$D2/kunde/ostra_empf.ini" &&
    [ "$(stat -c '%a %U:%G %h' "$D2/kunde/ostra_empf.ini")" = "664 root:$GRUPPE 1" ]; then
    bestanden "the missing ostra_empf.ini comes from the defaults, 0664 root:$GRUPPE, one link"
else
    durchgefallen "ostra_empf.ini after the first install: $(stat -c '%a %U:%G %h' "$D2/kunde/ostra_empf.ini" 2>&1)"
fi
[ ! -e "$D2/kunde/kunde.ini" ] && bestanden "a KUNDE.INI from Windows counts: no second kunde.ini beside it" ||
    durchgefallen "postinst put a kunde.ini beside KUNDE.INI"
ls -a "$D2" | grep -q '^\.vorgabe\.' && durchgefallen "postinst left a temporary file in $D2" ||
    bestanden "no temporary file left after the first install"

exit $FEHLER
