"""Stands in for a desktop's StatusNotifier tray on a bus of the test's own: the watcher
(org.kde.StatusNotifierWatcher) with which programs register their tray items, and a host
registered with it, as a KDE or a GNOME panel with its tray extension provides them.

    python3 statusnotifier_attrappe.py --bus ADDRESS

Reports on stdout, one JSON object a line:
    {"ereignis": "bereit"}                                    the name is owned
    {"ereignis": "registriert", "dienst": .., "absender": .., "tipp": ..}
                                   an item registered; "tipp" is the title of its ToolTip
    {"ereignis": "weg", "dienst": ..}                          its owner left the bus
Commands on stdin: "ende" (also at the end of stdin).

Needs Debian's python3-dbus and python3-gi.
"""

import dbus
import dbus.service

from attrappe_bus import dienen, melden

NAME = "org.kde.StatusNotifierWatcher"
PFAD = "/StatusNotifierWatcher"
SCHNITTSTELLE = "org.kde.StatusNotifierWatcher"
EIGENSCHAFTEN = "org.freedesktop.DBus.Properties"

BESCHREIBUNG = f"""<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="{SCHNITTSTELLE}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="{EIGENSCHAFTEN}">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PFAD)
        self.bus = bus
        self.eintraege = []

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return BESCHREIBUNG

    def _alle(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.eintraege, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(EIGENSCHAFTEN, in_signature="ss", out_signature="v")
    def Get(self, schnittstelle, name):
        return self._alle()[str(name)]

    @dbus.service.method(EIGENSCHAFTEN, in_signature="s", out_signature="a{sv}")
    def GetAll(self, schnittstelle):
        return self._alle()

    @dbus.service.method(SCHNITTSTELLE, in_signature="s", sender_keyword="absender")
    def RegisterStatusNotifierItem(self, dienst, absender=None):
        dienst = str(dienst)
        # Either a bus name (the item at /StatusNotifierItem) or an object path of the caller.
        if dienst.startswith("/"):
            ziel, pfad = str(absender), dienst
        else:
            ziel, pfad = dienst, "/StatusNotifierItem"
        self.eintraege.append(f"{ziel}{pfad}")
        self.StatusNotifierItemRegistered(f"{ziel}{pfad}")

        # Asked without waiting: the program may itself be waiting for an answer of ours.
        def gelesen(wert):
            melden(ereignis="registriert", dienst=dienst, absender=str(absender), tipp=str(wert[2]))

        def fehlgeschlagen(fehler):
            melden(ereignis="registriert", dienst=dienst, absender=str(absender),
                   tipp=f"(Fehler: {fehler.get_dbus_message()})")

        objekt = self.bus.get_object(ziel, pfad, introspect=False)
        objekt.Get("org.kde.StatusNotifierItem", "ToolTip", dbus_interface=EIGENSCHAFTEN,
                   reply_handler=gelesen, error_handler=fehlgeschlagen)

        def besitzer(neu):
            if not neu:
                melden(ereignis="weg", dienst=dienst)

        self.bus.watch_name_owner(ziel, besitzer)

    @dbus.service.method(SCHNITTSTELLE, in_signature="s")
    def RegisterStatusNotifierHost(self, dienst):
        pass

    @dbus.service.signal(SCHNITTSTELLE, signature="s")
    def StatusNotifierItemRegistered(self, dienst):
        pass

    @dbus.service.signal(SCHNITTSTELLE, signature="s")
    def StatusNotifierItemUnregistered(self, dienst):
        pass


def main():
    dienen(NAME, Watcher)


if __name__ == "__main__":
    main()
