// UUCP lock files: the old agreement between serial programs (minicom, ser2net, uucico) that
// a device is in use while /run/lock/LCK..<name> names a living process.
//
// How it works:
// - The name is the device's resolved path below /dev with "/" as "_" (LCK..ttyUSB0,
//   LCK..pts_3); the content is the holder's PID as ten characters and a newline.
// - A lock is taken without a race: the content goes into a temporary file in the lock
//   folder, which is then linked to the lock's name; link() fails when the name exists.
// - Another's lock counts only while its PID is alive and has this very device open (its
//   /proc/PID/fd holds it). Any other lock (a dead PID, a PID that does not hold the device,
//   garbage, a symbolic link) is stale: it is removed and the lock taken. So a planted lock
//   file cannot keep the link down.
// - A folder the user may not write in is no failure: the device is then held without a lock.
// Plain POSIX; the port backend (port/port_linux.cpp) uses it.
#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

namespace ostra {

struct UucpSperre {
    enum class Art {
        Gehalten,   // the lock is ours: `datei` names it
        Belegt,     // a living process holds the device: `halter`
        OhneSperre, // no lock could be made (the folder is not writable ...): `fehler`
        KeinGeraet, // the path is not a device below /dev: nothing to lock
    };
    Art art = Art::KeinGeraet;
    QByteArray datei;
    pid_t halter = 0;
    int fehler = 0;
};

// "LCK..pts_3" for "/dev/pts/3"; empty for a path that is not below /dev.
QByteArray uucpName(const QByteArray& aufgeloesterPfad);

// Takes the lock in `verzeichnis` for the device `geraet` (the stat of the open device) at its
// resolved path.
UucpSperre uucpSperreNehmen(const QByteArray& verzeichnis, const QByteArray& aufgeloesterPfad,
                            const struct stat& geraet);

// Removes the lock file when it still names this process.
void uucpSperreLoesen(const QByteArray& datei);

// Whether process `pid` lives and has the device `geraet` open.
bool haeltGeraet(pid_t pid, const struct stat& geraet);

} // namespace ostra
