"""Stands in for the desktop portal on a bus of the test's own: the logout monitor of
org.freedesktop.portal.Inhibit, as a Wayland desktop offers it to programs without X11
session management.

    python3 portal_attrappe.py --bus ADDRESS

Reports on stdout, one JSON object a line:
    {"ereignis": "bereit"}                                         the name is owned
    {"ereignis": "monitor", "sitzung": path, "absender": ..}       CreateMonitor was called
    {"ereignis": "sperre", "flags": N, "anfrage": path, "grund": ..}  Inhibit was called
    {"ereignis": "freigegeben", "anfrage": path}                   that request was closed
    {"ereignis": "antwort", "sitzung": path}                       QueryEndResponse
Commands on stdin: "abmelden" (StateChanged with the session state query-end), "laufend"
(the logout was called off: state running), "ende" (also at the end of stdin).

Needs Debian's python3-dbus and python3-gi.
"""

import dbus
import dbus.service
from gi.repository import GLib

from attrappe_bus import dienen, melden

NAME = "org.freedesktop.portal.Desktop"
PFAD = "/org/freedesktop/portal/desktop"
SPERREN = "org.freedesktop.portal.Inhibit"
ANFRAGE = "org.freedesktop.portal.Request"
LAUFEND, FRAGT_VOR_DEM_ENDE = 1, 2


def absender_teil(absender):
    return str(absender).lstrip(":").replace(".", "_")


class Anfrage(dbus.service.Object):
    def __init__(self, bus, pfad):
        super().__init__(bus, pfad)
        self.pfad = pfad

    @dbus.service.method(ANFRAGE)
    def Close(self):
        melden(ereignis="freigegeben", anfrage=self.pfad)
        self.remove_from_connection()

    @dbus.service.signal(ANFRAGE, signature="ua{sv}")
    def Response(self, antwort, ergebnisse):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PFAD)
        self.bus = bus
        self.sitzungen = []
        self.zaehler = 0

    def _anfrage(self, absender, optionen):
        self.zaehler += 1
        marke = str(optionen.get("handle_token", f"t{self.zaehler}"))
        pfad = f"{PFAD}/request/{absender_teil(absender)}/{marke}"
        return Anfrage(self.bus, pfad)

    @dbus.service.method(SPERREN, in_signature="sa{sv}", out_signature="o", sender_keyword="absender")
    def CreateMonitor(self, fenster, optionen, absender=None):
        anfrage = self._anfrage(absender, optionen)
        self.zaehler += 1
        sitzung = f"{PFAD}/session/{absender_teil(absender)}/s{self.zaehler}"
        self.sitzungen.append(sitzung)
        melden(ereignis="monitor", sitzung=sitzung, absender=str(absender))
        GLib.idle_add(lambda: anfrage.Response(dbus.UInt32(0), {"session_handle": dbus.ObjectPath(sitzung)})
                      and False)
        return dbus.ObjectPath(anfrage.pfad)

    @dbus.service.method(SPERREN, in_signature="sua{sv}", out_signature="o", sender_keyword="absender")
    def Inhibit(self, fenster, flags, optionen, absender=None):
        anfrage = self._anfrage(absender, optionen)
        melden(ereignis="sperre", flags=int(flags), anfrage=anfrage.pfad, grund=str(optionen.get("reason", "")))
        return dbus.ObjectPath(anfrage.pfad)

    @dbus.service.method(SPERREN, in_signature="o")
    def QueryEndResponse(self, sitzung):
        melden(ereignis="antwort", sitzung=str(sitzung))

    @dbus.service.signal(SPERREN, signature="oa{sv}")
    def StateChanged(self, sitzung, zustand):
        pass

    def zustand(self, stand):
        for sitzung in self.sitzungen:
            self.StateChanged(dbus.ObjectPath(sitzung), {"screensaver-active": dbus.Boolean(False),
                                                         "session-state": dbus.UInt32(stand)})


def main():
    dienen(NAME, Portal, lambda portal: {
        "abmelden": lambda: portal.zustand(FRAGT_VOR_DEM_ENDE),
        "laufend": lambda: portal.zustand(LAUFEND),
    })


if __name__ == "__main__":
    main()
