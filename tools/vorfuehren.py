"""Starts the module against the companion telephone system, without hardware.

    python3 tools/vorfuehren.py --bau build/release

A program directory is laid out under the build directory (vorfuehrung/), the companion
links a pseudo-terminal as its COM1, and the module starts on the desktop's display; with
no display it runs under Xvfb, saves a screenshot and says where. The companion's report of
every byte the module sends is printed here; xoff, xon and einstellungen typed here go to
the companion. Ctrl+C ends both (the module signs off first).
"""

import argparse
import os
import shutil
import signal
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pruefstand  # noqa: E402


def weiterreichen(anlage):
    """Lines typed here go to the companion (xoff, xon, einstellungen)."""
    for zeile in sys.stdin:
        befehl = zeile.strip()
        if befehl in ("xoff", "xon", "einstellungen"):
            anlage.befehl(befehl)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bau", default="build/release")
    parser.add_argument("--sekunden", type=float, default=0, help="end after this long (0: run until Ctrl+C)")
    args = parser.parse_args()
    bau = Path(args.bau).resolve()

    verzeichnis = bau / "vorfuehrung"
    shutil.rmtree(verzeichnis, ignore_errors=True)
    modul = pruefstand.Modul(bau, verzeichnis=verzeichnis,
                             ostra_empf="[ANZEIGE]\nDebug=-1\n[OPTIONEN]\nEndzeichen=3\n",
                             kunde="[SERIELL]\nComDaten=|1|9600|n,8,1|\n")
    anlage = pruefstand.Telefonanlage(verzeichnis, bau)
    eigene_anzeige = None
    if os.environ.get("DISPLAY"):
        anzeige = type("Vorhanden", (), {"name": os.environ["DISPLAY"]})()
    else:
        eigene_anzeige = anzeige = pruefstand.Anzeige()
    modul.starten(anzeige)
    gezeigt = 0
    try:
        anlage.warte_auf(r"ACK", 15)
        modul.fenster()
        time.sleep(1.0)
        log = (verzeichnis / "kunde" / "empfang" / "debug.geb").read_bytes().decode("cp1252")
        status = "COM1 aktiv..." if "Schnittstelle ge\u00f6ffnet" in log else "COM1 nicht offen"
        print(f"Modul läuft: {status} (Programmverzeichnis {verzeichnis})")
        if eigene_anzeige:
            bild = bau / "vorfuehrung.png"
            eigene_anzeige.bildschirmfoto(bild)
            print(f"Kein Bildschirm: das Modul läuft unter Xvfb {anzeige.name}; Bildschirmfoto: {bild}")
        print("Telefonanlage empfängt:")
        for zeile in anlage.texte():
            print("  " + zeile)
        print("Befehle an die Telefonanlage (xoff, xon, einstellungen) hier eingeben; Strg+C beendet.")
        threading.Thread(target=weiterreichen, args=(anlage,), daemon=True).start()
        start = time.monotonic()
        gezeigt = len(anlage.texte())
        while modul.laeuft() and (not args.sekunden or time.monotonic() - start < args.sekunden):
            time.sleep(0.2)
            neu = anlage.texte()
            for zeile in neu[gezeigt:]:
                print("  " + zeile)
            gezeigt = len(neu)
    except KeyboardInterrupt:
        pass
    finally:
        if modul.laeuft():
            modul.signal(signal.SIGTERM)
            try:
                modul.warte_ende(10)
            except AssertionError:
                pass
        for zeile in anlage.texte()[gezeigt:]:
            print("  " + zeile)
        modul.ende()
        anlage.ende()
        if eigene_anzeige:
            eigene_anzeige.ende()


if __name__ == "__main__":
    main()
