"""What the D-Bus stand-ins of the end-to-end tests share: the bus they are given (--bus), the
name they take on it, their events as JSON lines on standard output, and their commands as
lines on standard input. "ende", or the end of standard input, ends a stand-in."""

import argparse
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def melden(**felder):
    print(json.dumps(felder, ensure_ascii=False), flush=True)


def dienen(name, dienst, befehle=lambda objekt: {}):
    """Takes `name` on the bus given by --bus, serves `dienst(bus)` and runs until it is told to
    end. `befehle(objekt)` maps a command line's text to what it does; any other text is
    reported as an error event."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bus", required=True)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.bus)
    besitz = dbus.service.BusName(name, bus, do_not_queue=True)
    tabelle = befehle(dienst(bus))
    schleife = GLib.MainLoop()
    puffer = bytearray()

    def befehl(text):
        if text == "ende":
            schleife.quit()
        elif text in tabelle:
            tabelle[text]()
        elif text:
            melden(ereignis="fehler", text=f"unbekannter Befehl: {text}")

    def eingabe(fd, _bedingung):
        daten = os.read(fd, 4096)
        if not daten:
            schleife.quit()
            return False
        puffer.extend(daten)
        while b"\n" in puffer:
            zeile, _, rest = bytes(puffer).partition(b"\n")
            puffer[:] = rest
            befehl(zeile.decode().strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, eingabe)
    melden(ereignis="bereit")
    schleife.run()
    del besitz
