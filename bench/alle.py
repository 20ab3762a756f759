"""Runs every benchmark and prints one table of figures, with the date and the machine.

    python3 bench/alle.py --bau build/release [--starts 10] [--leerlauf 60] [--nur start,leerlauf]

Parts (all by default):
  leerlauf  the running module over an idle minute with the port open and both timers on,
            beside the bare Qt program (bench/nackt.cpp) over the same minute: processor
            time from /proc/<pid>/stat (and, finer, from each thread's schedstat), context
            switches per second from each thread's status
  start     process start to the ACK byte on the pseudo-terminal, median of ten starts of each
            program, started alternately the same way; and their peak resident memory
            (VmHWM)
  filter    bench_filter: DatenInOut over twenty files of 50,000 lines against plain loops
  reset     bench_reset: the Reset's three waits and the whole, seen from the device end

The programs run under Xvfb with the companion telephone system on a pseudo-terminal
(tools/pruefstand.py); the whole run shares one session bus. Machines are shared and noisy:
the module and its reference always run in the same minute, and the ratios are what to read.
"""

import argparse
import datetime
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")

OSTRA_EMPF = "[ANZEIGE]\nDebug=0\n[OPTIONEN]\nEndzeichen=3\nAutomReset=-1\n"
KUNDE = "[SERIELL]\nComDaten=|1|9600|n,8,1|\n"


class Programm:
    """A program in a program directory of its own, its COM1 played by the companion."""

    def __init__(self, bau, name, binaer, anzeige):
        self.name = name
        self.anzeige = anzeige
        if name == "modul":
            self.modul = pruefstand.Modul(bau, ostra_empf=OSTRA_EMPF, kunde=KUNDE)
            self.verzeichnis = self.modul.verzeichnis
            self.datei = self.verzeichnis / "ostra-empfang"
        else:
            self.modul = None
            self._tmp = tempfile.TemporaryDirectory(prefix="ostra-vergleich ")
            self.verzeichnis = Path(self._tmp.name)
            self.datei = self.verzeichnis / binaer.name
            shutil.copy2(binaer, self.datei)
        self.anlage = pruefstand.Telefonanlage(self.verzeichnis, bau)
        self.prozess = None

    def starten(self):
        """Starts the program; gives the monotonic time of the start and of the ACK's arrival."""
        env = dict(os.environ, DISPLAY=self.anzeige.name, QT_QPA_PLATFORM="xcb", LANG="de_DE.UTF-8")
        env.pop("SESSION_MANAGER", None)
        ab = len(self.anlage.texte())
        anfang = time.monotonic()
        self.prozess = subprocess.Popen([str(self.datei)], env=env, cwd=self.verzeichnis,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        i, _ = self.anlage.warte_auf(r"\bACK\b", 30, ab=ab)
        angekommen = self.anlage.zeit(i)
        return anfang, angekommen

    def beenden(self):
        if self.prozess and self.prozess.poll() is None:
            self.prozess.send_signal(signal.SIGTERM)
            try:
                self.prozess.wait(10)
            except subprocess.TimeoutExpired:
                self.prozess.kill()
                self.prozess.wait()
        self.prozess = None

    def aufraeumen(self):
        self.beenden()
        self.anlage.ende()
        if self.modul:
            self.modul.aufraeumen()
        else:
            self._tmp.cleanup()


def status_wert(pid, schluessel):
    for zeile in Path(f"/proc/{pid}/status").read_text().splitlines():
        if zeile.startswith(schluessel + ":"):
            return int(zeile.split()[1])
    raise KeyError(schluessel)


def verbrauch(pid):
    """Processor seconds of the process from stat (the threads that ended included), and per
    thread its processor seconds from schedstat and its voluntary and involuntary context
    switches."""
    felder = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    stat = (int(felder[11]) + int(felder[12])) / TICKS  # utime, stime
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            fein = int((task / "schedstat").read_text().split()[0]) / 1e9
            werte = {}
            for zeile in (task / "status").read_text().splitlines():
                schluessel, _, wert = zeile.partition(":")
                if schluessel in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                    werte[schluessel] = int(wert)
            threads[task.name] = (fein, werte["voluntary_ctxt_switches"], werte["nonvoluntary_ctxt_switches"])
        except (OSError, KeyError):
            pass  # a thread that ended meanwhile
    return stat, threads


def zuwachs(vorher, nachher):
    """What the process used between two readings: stat's seconds, and summed over the threads
    alive at the second reading (a thread started in between counts from zero; one that ended
    in between, such as an idle pool thread of Qt's, drops out) processor seconds and context
    switches."""
    summe = [nachher[0] - vorher[0], 0.0, 0, 0]
    for tid, werte in nachher[1].items():
        alt = vorher[1].get(tid, (0.0, 0, 0))
        for i in range(3):
            summe[i + 1] += werte[i] - alt[i]
    return summe


def leerlauf(programme, sekunden, zeilen):
    for p in programme:
        p.starten()
    time.sleep(3)  # past the start: the first paint, the first timer ticks
    vorher = {p.name: verbrauch(p.prozess.pid) for p in programme}
    anfang = time.monotonic()
    time.sleep(sekunden)
    dauer = time.monotonic() - anfang
    nachher = {p.name: verbrauch(p.prozess.pid) for p in programme}
    threads = {p.name: len(list(Path(f"/proc/{p.prozess.pid}/task").iterdir())) for p in programme}
    for p in programme:
        p.beenden()
    d = {n: zuwachs(vorher[n], nachher[n]) for n in vorher}
    pro_minute = 60 / dauer
    m, n = d["modul"], d["nackt"]
    zeilen.append(("Idle: processor time per minute (/proc/pid/stat)", f"{m[0] * pro_minute:.3f} s",
                   f"{n[0] * pro_minute:.3f} s", verhaeltnis(m[0], n[0]), "< 0.05 s"))
    zeilen.append(("Idle: processor time per minute (schedstat, all threads)", f"{m[1] * pro_minute:.4f} s",
                   f"{n[1] * pro_minute:.4f} s", verhaeltnis(m[1], n[1]), "< 0.05 s"))
    zeilen.append(("Idle: voluntary context switches per second", f"{m[2] / dauer:.2f}", f"{n[2] / dauer:.2f}",
                   verhaeltnis(m[2], n[2]), ""))
    zeilen.append(("Idle: involuntary context switches per second", f"{m[3] / dauer:.2f}", f"{n[3] / dauer:.2f}",
                   verhaeltnis(m[3], n[3]), ""))
    zeilen.append(("Idle: threads", str(threads["modul"]), str(threads["nackt"]), "", ""))


def start(programme, anzahl, zeilen):
    zeiten = {p.name: [] for p in programme}
    spitze = {p.name: [] for p in programme}
    for p in programme:  # one start each to warm the caches, not counted
        p.starten()
        p.beenden()
    for runde in range(anzahl):
        for p in (programme if runde % 2 == 0 else programme[::-1]):
            anfang, angekommen = p.starten()
            zeiten[p.name].append((angekommen - anfang) * 1000)
            time.sleep(1.0)  # the peak after the start is reached by then
            spitze[p.name].append(status_wert(p.prozess.pid, "VmHWM") / 1024)
            p.beenden()
    zm, zn = statistics.median(zeiten["modul"]), statistics.median(zeiten["nackt"])
    zeilen.append((f"Start to ACK on the pty, median of {anzahl}", f"{zm:.0f} ms", f"{zn:.0f} ms",
                   verhaeltnis(zm, zn), "ratio <= 1.3"))
    zeilen.append(("Start to ACK, fastest / slowest", f"{min(zeiten['modul']):.0f} / {max(zeiten['modul']):.0f} ms",
                   f"{min(zeiten['nackt']):.0f} / {max(zeiten['nackt']):.0f} ms", "", ""))
    sm, sn = statistics.median(spitze["modul"]), statistics.median(spitze["nackt"])
    zeilen.append(("Peak resident memory (VmHWM), median", f"{sm:.1f} MB", f"{sn:.1f} MB", verhaeltnis(sm, sn),
                   "ratio <= 1.2"))


def messprogramm(bau, name, *argumente):
    r = subprocess.run([str(bau / "bench" / f"bench_{name}"), *argumente], capture_output=True, text=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        raise RuntimeError(f"bench_{name} failed: {r.stderr}")
    werte = {}
    for zeile in r.stdout.splitlines():
        teile = zeile.split(None, 2)
        if len(teile) >= 2:
            werte[teile[0]] = (float(teile[1]), teile[2] if len(teile) > 2 else "")
    return werte


def filter_(bau, zeilen):
    w = messprogramm(bau, "filter")
    d = w["filter_dateninout"][0]
    zeilen.append((f"Filter lists: DatenInOut, 20 files x 50,000 lines ({w['filter_bytes'][0]:.0f} MB), "
                   "against a std::getline loop that only reads", f"{d:.0f} ms",
                   f"{w['filter_leseschleife'][0]:.0f} ms", verhaeltnis(d, w["filter_leseschleife"][0]),
                   "ratio <= 2"))
    zeilen.append(("Filter lists: against a std::getline loop that keeps each line from its first \"|\"",
                   f"{d:.0f} ms", f"{w['filter_behalteschleife'][0]:.0f} ms",
                   verhaeltnis(d, w["filter_behalteschleife"][0]), ""))
    zeilen.append(("Filter lists: against QFile::readLine into a QStringList", f"{d:.0f} ms",
                   f"{w['filter_qtschleife'][0]:.0f} ms", verhaeltnis(d, w["filter_qtschleife"][0]), ""))
    zeilen.append(("Filter lists: heap per 100,000 entries, against std::string entries",
                   f"{w['filter_speicher_modul'][0]:.1f} MB", f"{w['filter_speicher_behalten'][0]:.1f} MB",
                   verhaeltnis(w["filter_speicher_modul"][0], w["filter_speicher_behalten"][0]), ""))


def reset(bau, zeilen):
    w = messprogramm(bau, "reset")
    runden = int(w["reset_runden"][0])
    for schluessel, was, soll in (("reset_warten1", "Reset: hold to close", 275),
                                  ("reset_warten2", "Reset: close to beep", 275),
                                  ("reset_warten3", "Reset: beep to ACK", 824),
                                  ("reset_ganz", "Reset: click to ACK, whole", 275 + 275 + 824)):
        wert = w[schluessel][0]
        zeilen.append((f"{was}, median of {runden} (device end)", f"{wert:.1f} ms", f"{soll} ms",
                       verhaeltnis(wert, soll), ""))
    zeilen.append(("Reset: click to ACK, slowest", f"{w['reset_ganz_max'][0]:.1f} ms", f"{275 + 275 + 824} ms",
                   verhaeltnis(w["reset_ganz_max"][0], 275 + 275 + 824), ""))


def verhaeltnis(a, b):
    return f"{a / b:.2f}" if b else "-"


def maschine():
    modell = "?"
    for zeile in Path("/proc/cpuinfo").read_text().splitlines():
        if zeile.startswith("model name"):
            modell = zeile.split(":", 1)[1].strip()
            break
    return (f"{datetime.date.today().isoformat()}, {os.cpu_count()} processors (nproc {len(os.sched_getaffinity(0))}), "
            f"{modell}, Linux {platform.release()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bau", default="build/release")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--leerlauf", type=float, default=60, help="seconds of the idle measurement")
    parser.add_argument("--nur", default="leerlauf,start,filter,reset")
    args = parser.parse_args()
    bau = Path(args.bau).resolve()
    teile = args.nur.split(",")

    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        # One session bus for the whole run, as a desktop has; without one Qt starts its own.
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

    subprocess.run(["cmake", "--build", str(bau), "--target", "ostra-empfang", "ostra-tk-anlage", "bench_nackt",
                    "bench_filter", "bench_reset"], check=True, stdout=subprocess.DEVNULL)

    zeilen = []
    if "leerlauf" in teile or "start" in teile:
        anzeige = pruefstand.Anzeige()
        programme = [Programm(bau, "modul", None, anzeige),
                     Programm(bau, "nackt", bau / "bench" / "bench_nackt", anzeige)]
        try:
            if "leerlauf" in teile:
                leerlauf(programme, args.leerlauf, zeilen)
            if "start" in teile:
                start(programme, args.starts, zeilen)
        finally:
            for p in programme:
                p.aufraeumen()
            anzeige.ende()
    if "filter" in teile:
        filter_(bau, zeilen)
    if "reset" in teile:
        reset(bau, zeilen)

    print(f"\nFigures of {maschine()}\n")
    print("| Measure | Module | Reference | Ratio | Goal |")
    print("|---|---|---|---|---|")
    for z in zeilen:
        print("| " + " | ".join(z) + " |")
    print("\nReference: the bare Qt program (bench/nackt.cpp) for idle, start and memory; the plain loops"
          " for the filter lists; the nominal waits for the Reset.")


if __name__ == "__main__":
    main()
