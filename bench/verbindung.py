"""The link held unattended, measured on the real module against the companion telephone
system on a pseudo-terminal, under Xvfb:

  verlust   the adapter pulled (the companion closes its end: a hang-up) to the module's
            debug line "Verbindung verloren", median of the runs
  rueckkehr the adapter plugged in again, 2.5 s after it was pulled, to the ACK byte at
            the companion, median of the runs
  leerlauf  processor time of the module over an idle stretch, scaled to a minute, with the
            link up and with the link down (retrying, its device watch on)

    python3 bench/verbindung.py --bau build/release [--laeufe 20] [--leerlauf 60]

Each run starts a fresh module. The soak over many losses in one run is bench/dauerlauf.py.
Machines are shared and noisy: read the medians.
"""

import argparse
import os
import random
import re
import statistics
import sys
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

MIT_LOG = "[ANZEIGE]\nDebug=-1\n[OPTIONEN]\nEndzeichen=3\n"
OHNE_LOG = "[ANZEIGE]\nDebug=0\n[OPTIONEN]\nEndzeichen=3\n"


def log_warten(modul, muster, ab, sekunden):
    pfad = modul.datei("kunde/empfang/debug.geb")
    frist = time.monotonic() + sekunden
    while time.monotonic() < frist:
        inhalt = pfad.read_bytes() if pfad.exists() else b""
        if re.search(muster, inhalt[ab:]):
            return time.monotonic()
        time.sleep(0.005)
    raise RuntimeError(f"no {muster!r} in the log within {sekunden} s")


def prozessorzeit(modul):
    """Seconds on a processor so far: the threads' schedstat (nanoseconds), which is finer
    than the clock ticks of /proc/<pid>/stat."""
    (pid,) = modul.modul_pids()
    summe = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            summe += int(Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return summe / 1e9


def gestartet(bau, anzeige, einstellungen):
    modul = pruefstand.Modul(bau, ostra_empf=einstellungen)
    anlage = pruefstand.Telefonanlage(modul.verzeichnis, bau)
    modul.starten(anzeige)
    anlage.warte_auf(r"\bACK\b", 20)
    modul.fenster()
    return modul, anlage


def ein_lauf(bau, anzeige):
    modul, anlage = gestartet(bau, anzeige, MIT_LOG)
    try:
        # Pull the adapter at any moment of the receive-poll timer's second.
        time.sleep(0.3 + random.random())
        pfad = modul.datei("kunde/empfang/debug.geb")
        ab = pfad.stat().st_size
        i = anlage.trennen()
        verlust = log_warten(modul, rb"Verbindung verloren", ab, 10) - anlage.zeit(i)
        time.sleep(2.5)  # unplugged a while: the return alone is measured
        stand = anlage.stand()
        j = anlage.anschliessen()
        k, _ = anlage.warte_auf(r"\bACK\b", 20, ab=stand)
        return verlust, anlage.zeit(k) - anlage.zeit(j)
    finally:
        anlage.ende()
        modul.aufraeumen()


def leerlauf(bau, anzeige, sekunden):
    modul, anlage = gestartet(bau, anzeige, OHNE_LOG)
    try:
        time.sleep(2)
        a = prozessorzeit(modul)
        time.sleep(sekunden)
        oben = (prozessorzeit(modul) - a) * 60 / sekunden
        anlage.trennen()
        time.sleep(2)
        a = prozessorzeit(modul)
        time.sleep(sekunden)
        unten = (prozessorzeit(modul) - a) * 60 / sekunden
        return oben, unten
    finally:
        anlage.ende()
        modul.aufraeumen()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bau", required=True)
    parser.add_argument("--laeufe", type=int, default=20)
    parser.add_argument("--leerlauf", type=float, default=60, help="seconds of each idle stretch")
    args = parser.parse_args()
    bau = Path(args.bau).resolve()
    anzeige = pruefstand.Anzeige()
    try:
        verluste, rueckkehren = [], []
        for _ in range(args.laeufe):
            v, r = ein_lauf(bau, anzeige)
            verluste.append(v)
            rueckkehren.append(r)
        oben, unten = leerlauf(bau, anzeige, args.leerlauf)
    finally:
        anzeige.ende()
    print(f"verbindung  loss -> shown     median {statistics.median(verluste):.3f} s  "
          f"(min {min(verluste):.3f}, max {max(verluste):.3f}, {len(verluste)} runs)")
    print(f"verbindung  return -> ACK     median {statistics.median(rueckkehren):.3f} s  "
          f"(min {min(rueckkehren):.3f}, max {max(rueckkehren):.3f}, {len(rueckkehren)} runs)")
    print(f"verbindung  idle, link up     {oben:.4f} s processor time per minute")
    print(f"verbindung  idle, link down   {unten:.4f} s processor time per minute (retrying, watch on)")


if __name__ == "__main__":
    main()
