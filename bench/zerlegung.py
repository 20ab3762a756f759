"""Where the module's start goes before the ACK, step by step inside the start procedures: the
real binary under gdb, started from outside like bench/alle.py starts it, a breakpoint at the
entry of each step that stamps the monotonic clock once and lets the program run on.

    python3 bench/zerlegung.py --bau build/release [--runden 5] [--debug]

Prints, per interval from one step's entry to the next one's, the median over the runs. gdb
stops the program at every library it loads, so the steps that load plugins (QApplication,
building the main window) come out far too long here: read those from bench_startschritte
(bench/alle.py --nur schritte), and the small steps between them from this one. Each stamp
costs about 0.1 ms of its own.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
import alle  # noqa: E402
import pruefstand  # noqa: E402

SCHRITTE = ["main", "QApplication::QApplication", "ostra::Init_Einstellungen", "ostra::Formular_Aufbau",
            "ostra::Frm1::Frm1", "QWidget::show", "ostra::AckKnopfSetzen", "ostra::Frm1::panelHinzufuegen",
            "ostra::TextLaenge", "ostra::Frm2::Frm2", "ostra::TrayIcon_Add", "ostra::Sitzungswaechter::Sitzungswaechter",
            "ostra::DebugLog", "ostra::Hauptschleife", "ostra::DatenInOut", "ostra::Schnittstelle",
            "QCoreApplication::processEvents"]

GDB_SKRIPT = """
import gdb, time
marken = []
class Stempel(gdb.Breakpoint):
    def stop(self):
        marken.append((time.monotonic(), self.location))
        self.enabled = False
        return False
gdb.execute("set pagination off")
gdb.execute("set breakpoint pending on")
gdb.execute("set confirm off")
for ort in %r:
    Stempel(ort)
gdb.execute("run")
"""
AUSGABE = "python [print('STEMPEL', f'{(t - marken[0][0]) * 1000:.3f}', o) for t, o in marken]"


def lauf(bau, anzeige, debug):
    if debug:
        alle.OSTRA_EMPF = alle.OSTRA_EMPF.replace("Debug=0", "Debug=-1")
    p = alle.Programm(bau, "modul", None, anzeige)
    try:
        p.starten()  # warms the caches
        p.beenden()
        env = alle.umgebung(anzeige, p.modul)
        ab = len(p.anlage.texte())
        gdb = subprocess.Popen(["gdb", "-q", "-batch", "-ex", "python exec(" + repr(GDB_SKRIPT % SCHRITTE) + ")",
                                "-ex", AUSGABE, "--args", str(p.datei)], env=env, cwd=p.verzeichnis,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        p.anlage.warte_auf(r"\bACK\b", 60, ab=ab)
        time.sleep(0.5)
        for kind in subprocess.run(["pgrep", "-P", str(gdb.pid)], capture_output=True, text=True).stdout.split():
            os.kill(int(kind), signal.SIGTERM)
        try:
            aus, _ = gdb.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(gdb.pid, signal.SIGKILL)
            aus, _ = gdb.communicate()
        return [(float(z.split()[1]), z.split(None, 2)[2]) for z in aus.splitlines() if z.startswith("STEMPEL")]
    finally:
        p.aufraeumen()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bau", default="build/release")
    parser.add_argument("--runden", type=int, default=5)
    parser.add_argument("--debug", action="store_true", help="start in debug mode (the debug window too)")
    args = parser.parse_args()
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    anzeige = pruefstand.Anzeige()
    try:
        laeufe = [lauf(Path(args.bau).resolve(), anzeige, args.debug) for _ in range(args.runden)]
    finally:
        anzeige.ende()
    abstaende = {}
    for stempel in laeufe:
        for (t1, o1), (t2, o2) in zip(stempel, stempel[1:]):
            abstaende.setdefault((o1, o2), []).append(t2 - t1)
    reihe = [(o1, o2) for (_, o1), (_, o2) in zip(laeufe[0], laeufe[0][1:])]
    print(f"Median of {args.runden} runs under gdb, from the entry of one step to the entry of the next:")
    for schluessel in reihe:
        werte = abstaende[schluessel]
        print(f"{statistics.median(werte):8.2f} ms  {schluessel[0]} -> {schluessel[1]}  ({len(werte)} runs)")


if __name__ == "__main__":
    main()
