"""COMn over the network beside COMn on a local pseudo-terminal, on the real module under Xvfb:

  start   process start to the ACK byte at the device end: the module with COM1 on the
          companion telephone system's pseudo-terminal (as bench/alle.py measures it), and the
          module with COM1 on rfc2217://127.0.0.1:PORT, a ser2net of the bench's own serving a
          pseudo-terminal (tests/e2e/ser2net_stand.py); fresh processes, the two in turn in the
          same rounds, each start a second after the one before has ended
  reset   Reset clicked (the key that presses the button sent) to the ACK of the reopen at the
          device end, on each of the two, in turn; against the nominal waits (275 + 275 + 824 ms)

    python3 bench/netzport.py --bau build/release [--runden 20]

Over the loopback the network costs the connect and the telnet negotiation, on a thread of
their own, and one more turn of the event loop; read the differences, which come from the
same rounds. Machines are shared and noisy.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(QUELLEN / "tools"))
sys.path.insert(0, str(QUELLEN / "tests" / "e2e"))
sys.path.insert(0, str(QUELLEN / "bench"))
import alle  # noqa: E402
import pruefstand  # noqa: E402
import ser2net_stand  # noqa: E402

OSTRA_EMPF = "[ANZEIGE]\nDebug=0\nStartX=1500\nStartY=1500\n[OPTIONEN]\nEndzeichen=3\n"
KUNDE = "[SERIELL]\nComDaten=|1|9600|n,8,1|\n"
RUHE = 1.0
NOMINAL = 275 + 275 + 824


class Aufbau:
    """The module in a program directory of its own, COM1 on a pty or on a server."""

    def __init__(self, bau, anzeige, netz):
        self.name = "netz" if netz else "pty"
        self.anzeige = anzeige
        self.modul = pruefstand.Modul(bau, ostra_empf=OSTRA_EMPF, kunde=KUNDE)
        self.modul.anzeige = anzeige  # for its xdotool calls; the starts are the bench's own
        self.prozess = None
        if netz:
            self.server = ser2net_stand.Ser2net()
            (self.modul.verzeichnis / "dosdevices").mkdir(exist_ok=True)
            os.symlink(self.server.ziel, self.modul.verzeichnis / "dosdevices" / "com1")
            self.anlage = None
        else:
            self.server = None
            self.anlage = pruefstand.Telefonanlage(self.modul.verzeichnis, bau)

    def stand(self):
        return self.server.stand() if self.server else len(self.anlage.texte())

    def ack(self, ab):
        """When the next ACK from `ab` on reached the device end."""
        if self.server:
            return self.server.warte_auf(re.escape(b"\x06"), 30, ab)[1]
        i, _ = self.anlage.warte_auf(r"\bACK\b", 30, ab=ab)
        return self.anlage.zeit(i)

    def starten(self):
        env = alle.umgebung(self.anzeige, self.modul)
        ab = self.stand()
        anfang = time.monotonic()
        self.prozess = subprocess.Popen([str(self.modul.verzeichnis / "ostra-empfang")], env=env,
                                        cwd=self.modul.verzeichnis, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        return (self.ack(ab) - anfang) * 1000

    def zum_reset(self, fenster):
        self.modul.xdotool("windowfocus", "--sync", fenster, pruefen=False)
        self.modul.xdotool("key", "Tab", "Tab", "Tab")  # Beenden, Hilfe, ACK, Reset
        time.sleep(0.2)

    def reset(self, fenster):
        """A pressed button keeps the focus: each call presses the Reset button again."""
        self.modul.xdotool("windowfocus", "--sync", fenster, pruefen=False)
        ab = self.stand()
        anfang = time.monotonic()
        self.modul.xdotool("key", "space")
        return (self.ack(ab) - anfang) * 1000

    def beenden(self):
        if self.prozess:
            pruefstand.prozess_beenden(self.prozess, 10)
        self.prozess = None

    def aufraeumen(self):
        self.beenden()
        if self.server:
            self.server.ende()
        if self.anlage:
            self.anlage.ende()
        self.modul.aufraeumen()


def spanne(werte):
    q = statistics.quantiles(werte, n=4)
    return f"{statistics.median(werte):.1f} [{q[0]:.1f}–{q[2]:.1f}]"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bau", required=True)
    parser.add_argument("--runden", type=int, default=20)
    args = parser.parse_args()
    if not ser2net_stand.vorhanden():
        sys.exit("netzport: ser2net is not installed (Debian package ser2net; bash setup.sh deps)")
    anzeige = pruefstand.Anzeige()
    aufbauten = [Aufbau(args.bau, anzeige, netz=False), Aufbau(args.bau, anzeige, netz=True)]
    start = {a.name: [] for a in aufbauten}
    reset = {a.name: [] for a in aufbauten}
    try:
        for a in aufbauten:  # one start each to warm the caches, not counted
            a.starten()
            a.beenden()
        for runde in range(args.runden):
            reihe = aufbauten if runde % 2 == 0 else aufbauten[::-1]
            for a in reihe:
                time.sleep(RUHE)
                start[a.name].append(a.starten())
                a.beenden()
        for a in aufbauten:
            time.sleep(RUHE)
            a.starten()
            fenster = a.modul.fenster()
            time.sleep(0.5)
            a.zum_reset(fenster)
            for _ in range(max(args.runden // 2, 3)):
                reset[a.name].append(a.reset(fenster))
                time.sleep(0.5)
            a.beenden()
    finally:
        for a in aufbauten:
            a.aufraeumen()
        anzeige.ende()

    unterschied = [n - p for n, p in zip(start["netz"], start["pty"])]
    print(f"| Measure | Network (ser2net, loopback) | Local pty | Difference |")
    print("|---|---|---|---|")
    print(f"| Start to ACK, median of {args.runden} [middle half] | {spanne(start['netz'])} ms | "
          f"{spanne(start['pty'])} ms | {spanne(unterschied)} ms paired |")
    print(f"| Reset click to ACK, median of {len(reset['netz'])} [middle half] (nominal {NOMINAL} ms) | "
          f"{spanne(reset['netz'])} ms | {spanne(reset['pty'])} ms | "
          f"{statistics.median(reset['netz']) - statistics.median(reset['pty']):.1f} ms |")
    print(f"| Reset click to ACK, slowest | {max(reset['netz']):.1f} ms | {max(reset['pty']):.1f} ms | |")


if __name__ == "__main__":
    main()
