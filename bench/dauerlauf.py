"""The link held while the telephone system's device comes and goes, measured on the real module
and, over the same cycles, on tio:

    python3 bench/dauerlauf.py --bau build/release [--zyklen 20] [--samen 7] [--ohne-tio] [--mass 1]

One fresh module process for the whole run, under Xvfb, in ETX mode with the debug log on. Its
COM1 is a dosdevices/com1 link that the bench points at pseudo-terminals it makes and ends
itself, as an adapter would come and go. Every cycle the device is present 5 to 40 s, then
lost in one of three ways, in turn, at irregular moments (seeded):

  aufgelegt   the telephone system hangs up: com1 is left leading nowhere (as a by-id link
              goes) and the pty's master closes (its node goes, the program's end hangs up);
              2 to 20 s later a new device appears under com1
  insleere    com1 is pointed nowhere while the device stays; 2 to 20 s later back at it
  umgehaengt  com1 is pointed from the live device to another live one: no absence

Taken by sampling the program's descriptors every 5 ms (/proc/PID/fd), the bytes at every
device's master and the module's debug log:

  held        the share of the device-present time in which the program holds the device that
              com1 leads to
  return      for every return (a device appearing under com1), the time to the first ACK at
              that device, and how many ACKs it got while present (one is right)
  loss        the time from the loss to the module's debug line "Verbindung verloren"
  flat        descriptors and resident memory after the first ACK and at the end

tio (`tio -b 9600 -f soft <com1>`, which reconnects by itself; Debian's package tio) runs the
same cycles afterwards: its held share, beside the module's. It sends nothing and keeps no log.
"""

import argparse
import os
import tempfile
import random
import re
import select
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

OSTRA_EMPF = "[ANZEIGE]\nDebug={debug}\n[OPTIONEN]\nEndzeichen=3\n"
KUNDE = "[SERIELL]\nComDaten=|1|9600|n,8,1|\n"
ARTEN = ("aufgelegt", "insleere", "umgehaengt")
TAKT = 0.005


class Geraet:
    """A pseudo-terminal standing in for the telephone system's adapter. The bench keeps a slave
    descriptor of its own, so that the line does not hang up before the master closes; what
    arrives at the master is kept with its time."""

    def __init__(self):
        self.master, self._slave = os.openpty()
        self.pfad = os.ttyname(self._slave)
        self.acks = []
        self._lauf = True
        self._faden = threading.Thread(target=self._lesen, daemon=True)
        self._faden.start()

    def _lesen(self):
        while self._lauf:
            bereit, _, _ = select.select([self.master], [], [], 0.05)
            if not bereit:
                continue
            try:
                daten = os.read(self.master, 4096)
            except OSError:
                time.sleep(TAKT)
                continue
            jetzt = time.monotonic()
            self.acks.extend(jetzt for b in daten if b == 0x06)

    def schliessen(self):
        """The telephone system hangs up: both ends close, the node goes."""
        if not self._lauf:
            return
        self._lauf = False
        self._faden.join()
        os.close(self._slave)
        os.close(self.master)


class Verweis:
    """dosdevices/com1, pointed in one step (a temporary link renamed over it)."""

    def __init__(self, verzeichnis):
        self.ordner = Path(verzeichnis) / "dosdevices"
        self.ordner.mkdir(exist_ok=True)
        self.pfad = self.ordner / "com1"

    def zeigen(self, ziel):
        neu = self.ordner / ".com1.neu"
        if neu.is_symlink():
            neu.unlink()
        os.symlink(ziel, neu)
        os.rename(neu, self.pfad)

    def insLeere(self):
        self.zeigen(str(self.ordner / "abgezogen"))


def gehalten(pid):
    """The devices the process holds open, by path."""
    ziele = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                ziele.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
            except OSError:
                pass
    except OSError:
        pass
    return ziele


def deskriptoren_und_speicher(pid):
    """The process's descriptors, without the event descriptors of Qt's own thread pool, whose
    threads (up to one a processor) come and go as Qt draws; and its resident memory."""
    ziele = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            ziele.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    rss = pruefstand.status_werte(pid, "VmRSS").get("VmRSS", 0)
    return sum(1 for z in ziele if z != "anon_inode:[eventfd]"), rss


class Messung:
    """What happened (the bench's own moments) and what the program did (sampled)."""

    def __init__(self):
        self.aktuell = None      # the device com1 leads to while present, else None
        self.proben = []         # (time, present, held)
        self.rueckkehren = []    # (time, device)
        self.verluste = []       # (time, kind)
        self.stand = []          # (descriptors, resident bytes) before each loss
        self._lauf = True
        self._sperre = threading.Lock()

    def proben_nehmen(self, pid):
        while self._lauf:
            with self._sperre:
                geraet = self.aktuell
            ziele = gehalten(pid)
            self.proben.append((time.monotonic(), geraet is not None, geraet is not None and geraet.pfad in ziele))
            time.sleep(TAKT)

    def setzen(self, geraet):
        with self._sperre:
            self.aktuell = geraet

    def ende(self):
        self._lauf = False

    def gehalten_anteil(self):
        da = [p for p in self.proben if p[1]]
        return sum(1 for p in da if p[2]) / len(da) if da else 0.0


class LogWaechter:
    """The module's debug log, read every 5 ms: when each "Verbindung verloren" arrived."""

    def __init__(self, pfad):
        self.pfad = Path(pfad)
        self.verluste = []
        self._lauf = True
        self._faden = threading.Thread(target=self._lesen, daemon=True)
        self._faden.start()

    def _lesen(self):
        gelesen = 0
        rest = b""
        while self._lauf:
            try:
                with open(self.pfad, "rb") as f:
                    f.seek(gelesen)
                    neu = f.read()
            except OSError:
                neu = b""
            if neu:
                jetzt = time.monotonic()
                gelesen += len(neu)
                rest += neu
                *zeilen, rest = rest.split(b"\r\n")
                self.verluste.extend(jetzt for z in zeilen if b"Verbindung verloren" in z)
            time.sleep(TAKT)

    def ende(self):
        self._lauf = False
        self._faden.join()


def plan(zyklen, samen, mass=1.0):
    zufall = random.Random(samen)
    return [(zufall.uniform(5, 40) * mass, ARTEN[i % 3], zufall.uniform(2, 20) * mass) for i in range(zyklen)]


def zyklen_fahren(verweis, messung, zeitplan, geraete, pid=None):
    """Plays the cycles on com1. `geraete` gets every device made, to be read and ended later;
    with `pid`, the program's descriptors and memory are taken before every loss."""
    geraet = geraete[-1]
    for dauer, art, weg in zeitplan:
        time.sleep(dauer)
        if pid is not None:
            messung.stand.append(deskriptoren_und_speicher(pid))
        jetzt = time.monotonic()
        if art == "umgehaengt":
            neu = Geraet()
            geraete.append(neu)
            jetzt = time.monotonic()
            messung.verluste.append((jetzt, art))
            messung.rueckkehren.append((jetzt, neu))
            verweis.zeigen(neu.pfad)
            messung.setzen(neu)
            alt, geraet = geraet, neu
            # The old device stays a moment, as an adapter left plugged in does, then goes.
            threading.Timer(3.0, alt.schliessen).start()
            continue
        messung.verluste.append((jetzt, art))
        messung.setzen(None)
        verweis.insLeere()
        if art == "aufgelegt":
            geraet.schliessen()
        time.sleep(weg)
        if art == "aufgelegt":
            geraet = Geraet()
            geraete.append(geraet)
        messung.rueckkehren.append((time.monotonic(), geraet))
        verweis.zeigen(geraet.pfad)
        messung.setzen(geraet)
    return geraet


def rueckkehr_zahlen(messung):
    """Per return: seconds to the first ACK at its device while present (None: none came), and
    the ACKs it got while present."""
    ergebnisse = []
    grenzen = [t for t, _ in messung.verluste] + [float("inf")]
    for t, geraet in messung.rueckkehren:
        bis = min(g for g in grenzen if g > t)
        acks = [a for a in geraet.acks if t <= a < bis]
        ergebnisse.append((acks[0] - t if acks else None, len(acks)))
    return ergebnisse


def modul_lauf(bau, anzeige, zeitplan, debug=True):
    modul = pruefstand.Modul(bau, ostra_empf=OSTRA_EMPF.format(debug="-1" if debug else "0"), kunde=KUNDE)
    verweis = Verweis(modul.verzeichnis)
    geraete = [Geraet()]
    verweis.zeigen(geraete[0].pfad)
    messung = Messung()
    messung.setzen(geraete[0])
    try:
        modul.starten(anzeige)
        frist = time.monotonic() + 20
        while not geraete[0].acks and time.monotonic() < frist:
            time.sleep(0.01)
        if not geraete[0].acks:
            raise RuntimeError("the module sent no ACK at its start")
        time.sleep(2)
        (pid,) = modul.modul_pids()
        vorher = deskriptoren_und_speicher(pid)
        log = LogWaechter(modul.datei("kunde/empfang/debug.geb"))
        probe = threading.Thread(target=messung.proben_nehmen, args=(pid,), daemon=True)
        probe.start()
        zyklen_fahren(verweis, messung, zeitplan, geraete, pid)
        time.sleep(3)  # the last return settles
        messung.ende()
        probe.join()
        log.ende()
        nachher = deskriptoren_und_speicher(pid)
        verloren = []
        for t, art in messung.verluste:
            gesehen = [v - t for v in log.verluste if v >= t]
            verloren.append((art, gesehen[0] if gesehen else None))
        return messung, rueckkehr_zahlen(messung), verloren, vorher, nachher
    finally:
        modul.aufraeumen()
        for g in geraete:
            g.schliessen()


def tio_lauf(bau, zeitplan):
    tmp = tempfile.TemporaryDirectory(prefix="ostra-tio ")
    verweis = Verweis(tmp.name)
    geraete = [Geraet()]
    verweis.zeigen(geraete[0].pfad)
    messung = Messung()
    messung.setzen(geraete[0])
    herr, knecht = os.openpty()  # tio wants a terminal of its own
    tio = subprocess.Popen(["tio", "-b", "9600", "-f", "soft", str(verweis.pfad)], stdin=knecht,
                           stdout=knecht, stderr=knecht, start_new_session=True)
    os.close(knecht)
    lauf = True

    def leeren():
        while lauf:
            if select.select([herr], [], [], 0.1)[0]:
                try:
                    os.read(herr, 4096)
                except OSError:
                    time.sleep(0.05)

    threading.Thread(target=leeren, daemon=True).start()
    try:
        frist = time.monotonic() + 10
        while geraete[0].pfad not in gehalten(tio.pid) and time.monotonic() < frist:
            time.sleep(0.01)
        probe = threading.Thread(target=messung.proben_nehmen, args=(tio.pid,), daemon=True)
        probe.start()
        zyklen_fahren(verweis, messung, zeitplan, geraete)
        time.sleep(3)
        messung.ende()
        probe.join()
        return messung
    finally:
        lauf = False
        pruefstand.prozess_beenden(tio)
        os.close(herr)
        for g in geraete:
            g.schliessen()
        tmp.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bau", default="build/release")
    parser.add_argument("--zyklen", type=int, default=20)
    parser.add_argument("--samen", type=int, default=7)
    parser.add_argument("--ohne-tio", action="store_true")
    parser.add_argument("--mass", type=float, default=1.0, help="scales every wait (a quick look: 0.2)")
    parser.add_argument("--ohne-debug", action="store_true",
                        help="the debug log off (its window's list grows with every line): memory alone; "
                             "no loss can be timed then")
    args = parser.parse_args()
    bau = Path(args.bau).resolve()
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    zeitplan = plan(args.zyklen, args.samen, args.mass)
    da = sum(d for d, _, _ in zeitplan)
    weg = sum(w for _, a, w in zeitplan if a != "umgehaengt")
    print(f"dauerlauf  {args.zyklen} cycles (seed {args.samen}): present {da:.0f} s, absent {weg:.0f} s", flush=True)

    anzeige = pruefstand.Anzeige()
    try:
        messung, rueckkehren, verloren, vorher, nachher = modul_lauf(bau, anzeige, zeitplan, not args.ohne_debug)
    finally:
        anzeige.ende()
    zeiten = [z for z, _ in rueckkehren if z is not None]
    anzahl = [n for _, n in rueckkehren]
    gesehen = [s for _, s in verloren if s is not None]
    print(f"dauerlauf  module held   {messung.gehalten_anteil() * 100:.2f} % of the device-present time")
    print(f"dauerlauf  returns       {len(rueckkehren)}: ACK within 0.5 s {sum(1 for z, _ in rueckkehren if z is not None and z <= 0.5)}, "
          f"exactly one ACK {sum(1 for n in anzahl if n == 1)}; to the ACK min {min(zeiten):.3f} / median "
          f"{statistics.median(zeiten):.3f} / max {max(zeiten):.3f} s" if zeiten else "dauerlauf  returns: no ACK")
    for art in ARTEN:
        werte = [s for a, s in verloren if a == art and s is not None]
        fehlt = sum(1 for a, s in verloren if a == art and s is None)
        if werte:
            print(f"dauerlauf  loss {art:<11} shown after min {min(werte):.3f} / median {statistics.median(werte):.3f} "
                  f"/ max {max(werte):.3f} s ({len(werte)} losses, {fehlt} not shown)")
    if args.ohne_debug:
        print(f"dauerlauf  losses        {len(verloren)}: not timed without the debug log")
    else:
        print(f"dauerlauf  losses        {len(verloren)}: shown within 0.1 s {sum(1 for s in gesehen if s <= 0.1)}")
    print(f"dauerlauf  descriptors   {vorher[0]} -> {nachher[0]}; resident memory {vorher[1] / 1e6:.1f} -> "
          f"{nachher[1] / 1e6:.1f} MB")
    haelfte = messung.stand[len(messung.stand) // 2:]
    if len(haelfte) >= 2:
        # The debug window's list keeps every line (a dozen a cycle): what the rest adds, if
        # anything, shows as a slope over the second half.
        zunahme = (haelfte[-1][1] - haelfte[0][1]) / (len(haelfte) - 1)
        print(f"dauerlauf  per cycle     second half: descriptors {haelfte[0][0]} -> {haelfte[-1][0]}, "
              f"resident memory {zunahme / 1e3:+.1f} kB a cycle (each cycle {messung.stand[0][1] / 1e6:.1f} ... "
              f"{max(r for _, r in messung.stand) / 1e6:.1f} MB)")
    if not args.ohne_tio:
        if subprocess.run(["which", "tio"], capture_output=True).returncode != 0:
            print("dauerlauf  tio            not installed (Debian package tio)")
        else:
            tio = tio_lauf(bau, zeitplan)
            print(f"dauerlauf  tio held      {tio.gehalten_anteil() * 100:.2f} % of the device-present time")


if __name__ == "__main__":
    main()
