// Who holds a device: the one answer, for the reason of a busy port in the module and for the
// listing of ostra-com.
//
// How it works:
// - A holder is a process that holds a lock of the device's node or has the device open.
// - The locks come from /proc/locks, which every user may read, so another user's module that
//   holds the port is named too: flock (what the module and most serial programs take) and
//   POSIX record locks (fcntl, lockf) alike, since either is a program's claim to the line.
//   A lock that is only waited for (a "->" line) holds nothing; an open file description's
//   lock (OFDLCK) names no process there and is found, if at all, by its descriptor. A lock
//   is matched by the node it was taken on (its file system's device and inode), as the
//   kernel keeps it.
// - The descriptors come from /proc/PID/fd, which shows only the processes this user may
//   look into (its own; root sees all): the device is the same by gleichesGeraet (the same
//   device number, and for a pseudo-terminal the same devpts). The calling process is left
//   out: it may hold a descriptor of the device it asks about.
// - Each file is read a line or a directory entry at a time, with the kernel's own bounds.
// Plain POSIX.
#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace ostra {

struct Halter {
    pid_t pid = 0;
    QByteArray name;     // the process's name (/proc/PID/comm) as its bytes; empty when gone
    bool flock = false;  // holds the node's flock
    bool sperre = false; // holds a POSIX lock of the node
    bool offen = false;  // has the device open (seen only where this user may look)
    bool sperrt() const { return flock || sperre; }
};

// The holders of the device `geraet` (the stat of its node, links followed): those with a lock
// first, as they are seen for every user, then by PID.
std::vector<Halter> halterFinden(const struct stat& geraet);

// Whether the process `pid` has the device `geraet` open (the rule of halterFinden for one
// process).
bool hatGeraetOffen(pid_t pid, const struct stat& geraet);

// The name of process `pid` (/proc/PID/comm), empty when it is gone.
QByteArray prozessName(pid_t pid);

} // namespace ostra
