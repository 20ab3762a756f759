"""Stands in for logind on a bus of the test's own: the part of org.freedesktop.login1.Manager
that a program uses to delay a shutdown.

    python3 logind_attrappe.py --bus ADDRESS

Reports on stdout, one JSON object a line:
    {"ereignis": "bereit"}                                   the name is owned
    {"ereignis": "sperre", "nummer": N, "pid": caller, "what": .., "who": .., "why": .., "mode": ..}
    {"ereignis": "freigegeben", "nummer": N, "offen": [..]}
                                    every copy of lock N's descriptor is closed; "offen" lists
                                    what the caller still had open then (null: it had ended)
Commands on stdin: "herunterfahren" (PrepareForShutdown(true)), "abgebrochen"
(PrepareForShutdown(false)), "ende" (also at the end of stdin).

Needs Debian's python3-dbus and python3-gi.
"""

import os

import dbus
import dbus.service
from gi.repository import GLib

from attrappe_bus import dienen, melden

NAME = "org.freedesktop.login1"
PFAD = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"


def offene_dateien(pid):
    """What the process has open (None once it has ended)."""
    verzeichnis = f"/proc/{pid}/fd"
    try:
        eintraege = os.listdir(verzeichnis)
    except OSError:
        return None
    ziele = []
    for eintrag in eintraege:
        try:
            ziele.append(os.readlink(os.path.join(verzeichnis, eintrag)))
        except OSError:
            pass
    return ziele


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PFAD)
        self.anzahl = 0

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h", sender_keyword="absender")
    def Inhibit(self, what, who, why, mode, absender=None):
        self.anzahl += 1
        nummer = self.anzahl
        pid = int(self.connection.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                                                (absender,)))
        melden(ereignis="sperre", nummer=nummer, pid=pid, what=str(what), who=str(who), why=str(why),
               mode=str(mode))
        # As logind does: the caller gets one end of a pipe; the lock lasts until every copy
        # of that end is closed, which the other end sees as a hang-up.
        lesen, schreiben = os.pipe()
        antwort = dbus.types.UnixFd(schreiben)  # holds a copy of its own
        os.close(schreiben)

        def geschlossen(_fd, _bedingung):
            melden(ereignis="freigegeben", nummer=nummer, offen=offene_dateien(pid))
            os.close(lesen)
            return False

        GLib.io_add_watch(lesen, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_ERR, geschlossen)
        return antwort

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForShutdown(self, beginnt):
        pass


def main():
    dienen(NAME, Manager, lambda manager: {
        "herunterfahren": lambda: manager.PrepareForShutdown(True),
        "abgebrochen": lambda: manager.PrepareForShutdown(False),
    })


if __name__ == "__main__":
    main()
