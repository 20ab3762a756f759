"""Runs every benchmark and prints one table: each figure beside its reference, with the ratio,
the spread, the date and the machine.

    python3 bench/alle.py --bau build/release [--runden 20] [--leerlauf 20] [--leerlauf-runden 5]
                          [--nur leerlauf,start,schritte,filter,debug,reset] [--readme README.md]

Every figure that a user waits for is taken from fresh processes started from outside, the
module and its reference started in turn in the same round (the order turning from round to
round, each start a second after the program before it has ended), and given as the median
with its spread (the middle half, first to third quartile) over `--runden` rounds.

Parts (all by default):
  start     process start to the ACK byte on the pseudo-terminal, for five programs started in
            turn each round: the module; the plain Qt program with a window of the same kind
            built in code (bench/schlicht.cpp), the reference; the bare Qt program with the
            module's own window from frm1.ui (bench/nackt.cpp); the floor, a C program that opens
            the device and writes one byte (bench/boden.c); and the module with twenty filter
            files of 50,000 lines (one million entries). In the same rounds `wc -l` over those files and over twenty empty
            ones: the floor for reading them. Resident memory (VmRSS, VmHWM) one second after
            the ACK: the filter lists' memory per entry is the module with the files less the
            module without, from the resident set.
  leerlauf  the module (port open, both timers on) and the bare program (its 1 s timer) side
            by side over `--leerlauf` seconds, read every second, in `--leerlauf-runden` rounds
            of fresh processes of each kind, in turn: the line quiet, and 60 call-charge
            records sent by the companion that neither program reads; processor time (schedstat, every
            thread) scaled to a minute (min / median / max of the rounds), wake-ups (voluntary
            context switches) per second
  schritte  bench_startschritte: the module's main() with each step stamped, started from
            outside like the module; the time before main() is the outside figure less the sum
  filter    bench_filterlisten: the filter lists' load alone, twenty files of 50,000 lines, in a
            fresh process, in turn with `wc -l` over the same files
  debug     bench_debugfenster: the real debug window, offscreen, one line appended at 0,
            10,000 and 100,000 entries
  reset     bench_reset: the Reset's three waits and the whole, seen from the device end

The programs run under Xvfb with the companion telephone system on a pseudo-terminal
(tools/pruefstand.py); the whole run shares one session bus. Machines are shared and noisy:
read the ratios, which come from the same rounds.
"""

import argparse
import datetime
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

OSTRA_EMPF = "[ANZEIGE]\nDebug=0\n[OPTIONEN]\nEndzeichen=3\nAutomReset=-1\n"
KUNDE = "[SERIELL]\nComDaten=|1|9600|n,8,1|\n"
FILTERZEILEN = 50000  # per file, twenty files: one million entries
# Every start waits this long after the program before it has ended. A start right after the
# end of another Qt program on the same display pays for that end: right after the bare
# program (ended by SIGTERM, without a clean-up) a start took 30 to 38 ms, right after the
# module (which ends cleanly) 22 to 26 ms. Without the wait the order of the round decided the ratio.
RUHE = 1.0


def umgebung(anzeige, modul=None):
    """The environment of a start on `anzeige`, in German, with no session manager; a module's
    with its own cache folder (its single-start lock), never the machine's."""
    env = modul.umgebung(anzeige) if modul else dict(os.environ, DISPLAY=anzeige.name, QT_QPA_PLATFORM="xcb")
    env["LANG"] = "de_DE.UTF-8"
    env.pop("SESSION_MANAGER", None)
    return env


class Programm:
    """A program in a program directory of its own, its COM1 played by the companion."""

    def __init__(self, bau, name, binaer, anzeige, filter_dateien=False):
        self.name = name
        self.anzeige = anzeige
        if binaer is None:
            self.modul = pruefstand.Modul(bau, ostra_empf=OSTRA_EMPF, kunde=KUNDE)
            self.verzeichnis = self.modul.verzeichnis
            self.datei = self.verzeichnis / "ostra-empfang"
            if filter_dateien:
                filter_anlegen(self.verzeichnis / "kunde" / "firmen", FILTERZEILEN)
        else:
            self.modul = None
            self._tmp = tempfile.TemporaryDirectory(prefix="ostra-vergleich ")
            self.verzeichnis = Path(self._tmp.name)
            self.datei = self.verzeichnis / binaer.name
            shutil.copy2(binaer, self.datei)
        self.anlage = pruefstand.Telefonanlage(self.verzeichnis, bau)
        self.prozess = None

    def starten(self):
        """Starts the program; gives the milliseconds from the start to the ACK's arrival."""
        env = umgebung(self.anzeige, self.modul)
        ab = len(self.anlage.texte())
        anfang = time.monotonic()
        self.prozess = subprocess.Popen([str(self.datei)], env=env, cwd=self.verzeichnis,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        i, _ = self.anlage.warte_auf(r"\bACK\b", 30, ab=ab)
        return (self.anlage.zeit(i) - anfang) * 1000

    def beenden(self):
        if self.prozess:
            pruefstand.prozess_beenden(self.prozess, 10)
        self.prozess = None

    def aufraeumen(self):
        self.beenden()
        self.anlage.ende()
        if self.modul:
            self.modul.aufraeumen()
        else:
            self._tmp.cleanup()


def filter_anlegen(firmen, zeilen):
    """Lines as the customers' files hold them: a number, a name, a town, some with text in
    front of the first "|", CR LF at the end; Windows-1252."""
    namen = ["Meier GmbH", "Autohaus Schulz & Söhne", "Dr. med. Braun", "Stadtwerke",
             "Kanzlei Hoffmann, Wagner und Partner", "Bäckerei Groß"]
    orte = ["Stuttgart", "Esslingen am Neckar", "Ulm", "Freiburg im Breisgau"]
    firmen.mkdir(parents=True, exist_ok=True)
    for nn in range(1, 21):
        text = "".join(f"{'F' if i % 7 == 0 else ''}|07{nn:02d}{i:06d}|{namen[i % 6]}|{orte[i % 4]}|\r\n"
                       for i in range(zeilen))
        (firmen / f"filter{nn:02d}.dat").write_bytes(text.encode("cp1252"))


def verbrauch(pid):
    """Per thread of the process: processor seconds (schedstat) and voluntary context switches.
    Summed over the threads alive at both readings by `zuwachs`."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            fein = int((task / "schedstat").read_text().split()[0]) / 1e9
            freiwillig = 0
            for zeile in (task / "status").read_text().splitlines():
                if zeile.startswith("voluntary_ctxt_switches:"):
                    freiwillig = int(zeile.split()[1])
            threads[task.name] = (fein, freiwillig)
        except OSError:
            pass  # a thread that ended meanwhile
    return threads


def zuwachs(vorher, nachher):
    """Processor seconds and wake-ups between two readings; a thread started in between counts
    from zero."""
    sekunden, wecken = 0.0, 0
    for tid, (fein, freiwillig) in nachher.items():
        alt = vorher.get(tid, (0.0, 0))
        sekunden += fein - alt[0]
        wecken += freiwillig - alt[1]
    return sekunden, wecken


# --- figures -------------------------------------------------------------------------------

def mitte(werte):
    return statistics.median(werte)


def spanne(werte, format_="{:.1f}"):
    """The median and, in brackets, the middle half of the values (first to third quartile)."""
    q1, q2, q3 = statistics.quantiles(werte, n=4, method="inclusive") if len(werte) > 1 else werte * 3
    return f"{format_.format(q2)} [{format_.format(q1)}–{format_.format(q3)}]"


def verhaeltnis(a, b):
    return f"{a / b:.2f}" if b else "–"


def leerlauf_runde(programme, sekunden, saetze):
    """One round: every program started afresh, left 3 s to settle, then watched for `sekunden`
    seconds; with `saetze`, that many call-charge records sent to each program first, which it
    never reads. Gives per program the processor seconds per minute, the wake-ups per second of
    each second, and the threads."""
    for p in programme:
        p.starten()
    time.sleep(3)  # past the start: the first paint, the first timer ticks
    if saetze:
        for p in programme:
            ab = p.anlage.stand()
            p.anlage.befehl(f"saetze {saetze}")
            p.anlage.warte_auf(r"GESENDET \d+ BYTES", 5, ab=ab)
        time.sleep(1)
    proben = {p.name: [] for p in programme}
    letzte = {p.name: verbrauch(p.prozess.pid) for p in programme}
    gesamt = {p.name: 0.0 for p in programme}
    zeit = anfang = time.monotonic()
    for _ in range(int(sekunden)):
        time.sleep(max(0.0, zeit + 1.0 - time.monotonic()))
        jetzt = time.monotonic()
        for p in programme:
            neu = verbrauch(p.prozess.pid)
            s, w = zuwachs(letzte[p.name], neu)
            proben[p.name].append(w / (jetzt - zeit))
            gesamt[p.name] += s
            letzte[p.name] = neu
        zeit = jetzt
    dauer = time.monotonic() - anfang
    threads = {p.name: len(list(Path(f"/proc/{p.prozess.pid}/task").iterdir())) for p in programme}
    for p in programme:
        p.beenden()
    return {p.name: (gesamt[p.name] * 60 / dauer, proben[p.name], threads[p.name]) for p in programme}


def kleinste_mitte_groesste(werte, format_="{:.4f}"):
    return f"{format_.format(min(werte))} / {format_.format(statistics.median(werte))} / {format_.format(max(werte))}"


def leerlauf(programme, sekunden, runden, zeilen):
    """Both programs side by side, fresh in every round, with the line quiet and with records
    waiting unread; the rounds of the two kinds in turn."""
    ergebnisse = {0: [], 60: []}
    for runde in range(runden):
        for saetze in ((0, 60) if runde % 2 == 0 else (60, 0)):
            ergebnisse[saetze].append(leerlauf_runde(programme, sekunden, saetze))
    for saetze, wie in ((0, "line quiet"), (60, "60 records (3.8 KB) waiting unread")):
        runs = ergebnisse[saetze]
        cpu_m = [r["modul"][0] for r in runs]
        cpu_n = [r["nackt"][0] for r in runs]
        zeilen.append((f"Idle, port open, timers on, {wie}: processor time per minute (schedstat, all threads; "
                       f"{sekunden:g} s scaled to 60), min / median / max of {len(runs)} fresh runs",
                       kleinste_mitte_groesste(cpu_m) + " s", kleinste_mitte_groesste(cpu_n) + " s",
                       verhaeltnis(statistics.median(cpu_m), statistics.median(cpu_n)), "≤ 0.01 s"))
        wm = [w for r in runs for w in r["modul"][1]]
        wn = [w for r in runs for w in r["nackt"][1]]
        zeilen.append((f"Idle, {wie}: wake-ups (voluntary context switches) per second, median of {len(wm)} "
                       "seconds [middle half]", spanne(wm, "{:.2f}"), spanne(wn, "{:.2f}"),
                       verhaeltnis(statistics.median(wm), statistics.median(wn)) if statistics.median(wn) else "",
                       ""))
    zeilen.append(("Idle: threads", str(ergebnisse[0][-1]["modul"][2]), str(ergebnisse[0][-1]["nackt"][2]), "", ""))


def wc_lauf(dateien):
    anfang = time.monotonic()
    subprocess.run(["wc", "-l", *map(str, dateien)], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, LC_ALL="C"))
    return (time.monotonic() - anfang) * 1000


def start(programme, runden, zeilen):
    namen = [p.name for p in programme]
    ack = {n: [] for n in namen}
    rss = {n: [] for n in namen}
    hwm = {n: [] for n in namen}
    filter_prog = next(p for p in programme if p.name == "filter")
    dateien = sorted((filter_prog.verzeichnis / "kunde" / "firmen").glob("filter*.dat"))
    leer_tmp = tempfile.TemporaryDirectory(prefix="ostra-leer ")
    leere = [Path(leer_tmp.name) / d.name for d in dateien]
    for d in leere:
        d.write_bytes(b"")
    wc_voll, wc_leer = [], []
    for p in programme:  # one start each to warm the caches, not counted
        p.starten()
        p.beenden()
    wc_lauf(dateien)
    for runde in range(runden):
        k = runde % len(programme)
        for p in programme[k:] + programme[:k]:
            time.sleep(RUHE)
            ack[p.name].append(p.starten())
            time.sleep(1.0)  # the peak after the start is reached by then
            w = pruefstand.status_werte(p.prozess.pid, "VmRSS", "VmHWM")
            rss[p.name].append(w["VmRSS"])
            hwm[p.name].append(w["VmHWM"])
            p.beenden()
        if runde % 2:
            wc_voll.append(wc_lauf(dateien))
            wc_leer.append(wc_lauf(leere))
        else:
            wc_leer.append(wc_lauf(leere))
            wc_voll.append(wc_lauf(dateien))
    leer_tmp.cleanup()
    paar = lambda a, b, f: [f(x, y) for x, y in zip(ack[a], ack[b])]  # noqa: E731
    zm, zn, zb = mitte(ack["modul"]), mitte(ack["nackt"]), mitte(ack["boden"])
    quote = paar("modul", "schlicht", lambda x, y: x / y)
    eigen = paar("modul", "schlicht", lambda x, y: x - y)
    zeilen.append((f"Start to ACK on the pty, median of {runden} [middle half] (least–most), against the "
                   "plain Qt program with a window of the same kind (`bench/schlicht.cpp`)",
                   spanne(ack["modul"]) + f" ({min(ack['modul']):.1f}–{max(ack['modul']):.1f}) ms",
                   spanne(ack["schlicht"]) + f" ({min(ack['schlicht']):.1f}–{max(ack['schlicht']):.1f}) ms",
                   spanne(quote, "{:.2f}") + " paired", "≤ 1.1"))
    zeilen.append(("Start to ACK: the module's own work (module less plain program, paired)",
                   spanne(eigen) + " ms", "", "", ""))
    zeilen.append(("Start to ACK, against the bare Qt program with the module's own window from frm1.ui "
                   "(`bench/nackt.cpp`)", spanne(ack["modul"]) + " ms", spanne(ack["nackt"]) + " ms",
                   spanne(paar("modul", "nackt", lambda x, y: x / y), "{:.2f}") + " paired", ""))
    zeilen.append(("Start to ACK: the bare program with frm1.ui against the plain program",
                   spanne(ack["nackt"]) + " ms", spanne(ack["schlicht"]) + " ms",
                   spanne(paar("nackt", "schlicht", lambda x, y: x / y), "{:.2f}") + " paired", ""))
    zeilen.append(("Start to ACK, against the floor (open the pty, write one byte)", f"{zm:.1f} ms",
                   spanne(ack["boden"]) + " ms", verhaeltnis(zm, zb), ""))
    zeilen.append(("Start to ACK: the bare Qt program against the floor", f"{zn:.1f} ms", f"{zb:.1f} ms",
                   verhaeltnis(zn, zb), ""))

    eintraege = 20 * FILTERZEILEN
    dazu = paar("filter", "modul", lambda x, y: x - y)
    wc = [v - l for v, l in zip(wc_voll, wc_leer)]
    groesse = sum(d.stat().st_size for d in dateien)
    zeilen.append((f"Filter lists: added to start→ACK by 20 files × {FILTERZEILEN:,} lines "
                   f"({groesse / 1e6:.0f} MB, {eintraege:,} entries), paired, against `wc -l` over them "
                   "(less `wc -l` over empty files)", spanne(dazu) + " ms", spanne(wc) + " ms",
                   verhaeltnis(mitte(dazu), mitte(wc)), "≤ 20 ms"))
    zeilen.append(("Filter lists: per entry added to the start", f"{mitte(dazu) / eintraege * 1e6:.1f} ns",
                   f"{mitte(wc) / eintraege * 1e6:.1f} ns", verhaeltnis(mitte(dazu), mitte(wc)), ""))
    # Memory: the resident set of the module with the files less that without, per entry; the
    # reference is the bytes of the entries themselves (the text from each line's first "|").
    behalten = sum(len(z) - z.index(b"|") for d in dateien for z in d.read_bytes().split(b"\r\n") if b"|" in z)
    pro = [(f - o) / eintraege for f, o in zip(rss["filter"], rss["modul"])]
    spitze = [(f - o) / eintraege for f, o in zip(hwm["filter"], hwm["modul"])]
    zeilen.append(("Filter lists: resident memory per entry one second after the start (VmRSS with files "
                   "less without, paired), against the entries' own bytes", spanne(pro) + " B",
                   f"{behalten / eintraege:.1f} B", verhaeltnis(mitte(pro), behalten / eintraege), ""))
    zeilen.append(("Filter lists: peak resident memory per entry (VmHWM, the same way)", spanne(spitze) + " B",
                   f"{behalten / eintraege:.1f} B", verhaeltnis(mitte(spitze), behalten / eintraege), ""))
    sm, sn = mitte(hwm["modul"]) / 1e6, mitte(hwm["nackt"]) / 1e6
    zeilen.append(("Peak resident memory (VmHWM) without filter files, median", f"{sm:.1f} MB", f"{sn:.1f} MB",
                   verhaeltnis(sm, sn), "ratio ≤ 1.2"))


def min_median_max(werte, format_="{:.1f}"):
    return (f"{format_.format(statistics.median(werte))} "
            f"({format_.format(min(werte))}–{format_.format(max(werte))})")


def filterlisten(bau, runden, zeilen):
    """bench_filterlisten (the load of twenty files of 50,000 lines into the list, alone, in a
    fresh process) and `wc -l` over the same files, in turn, each a fresh process."""
    tmp = tempfile.TemporaryDirectory(prefix="ostra-filter ")
    kunde = Path(tmp.name) / "kunde"
    filter_anlegen(kunde / "firmen", FILTERZEILEN)
    dateien = sorted((kunde / "firmen").glob("filter*.dat"))
    laden, wc, seiten, rss = [], [], [], []
    try:
        for runde in range(runden + 1):
            reihe = ("laden", "wc") if runde % 2 else ("wc", "laden")
            for was in reihe:
                time.sleep(0.2)
                if was == "wc":
                    wert = wc_lauf(dateien)
                else:
                    r = subprocess.run([str(bau / "bench" / "bench_filterlisten"), str(kunde)], check=True,
                                       capture_output=True, text=True)
                    w = {z.split()[0]: float(z.split()[1]) for z in r.stdout.splitlines()}
                    wert = w["filter_ms"]
                    if runde:
                        seiten.append(w["filter_fehlseiten"])
                        rss.append(w["filter_rss"])
                if runde:  # the first round warms the caches
                    (laden if was == "laden" else wc).append(wert)
    finally:
        tmp.cleanup()
    eintraege = 20 * FILTERZEILEN
    zeilen.append((f"Filter lists: the load alone (bench_filterlisten, {eintraege:,} entries), median (least–most) "
                   f"of {runden} fresh processes, in turn with `wc -l` over the same files",
                   min_median_max(laden) + " ms", min_median_max(wc) + " ms",
                   verhaeltnis(mitte(laden), mitte(wc)), "≤ 20 ms"))
    zeilen.append(("Filter lists: page faults of the load, and the resident memory it added per entry",
                   f"{mitte(seiten):.0f}, {mitte(rss) / eintraege:.1f} B", "", "", ""))


def schritte(bau, anzeige, runden, zeilen):
    """bench_startschritte (main() of the module, each step stamped) in a module's program
    directory, started from outside like the module; the time before main() is the rest."""
    modul = pruefstand.Modul(bau, ostra_empf=OSTRA_EMPF, kunde=KUNDE)
    werkzeug = modul.verzeichnis / "ostra-schritte"
    shutil.copy2(bau / "bench" / "bench_startschritte", werkzeug)
    anlage = pruefstand.Telefonanlage(modul.verzeichnis, bau)
    env = umgebung(anzeige, modul)
    werte = {}
    try:
        for runde in range(runden + 1):
            time.sleep(RUHE)
            ab = len(anlage.texte())
            anfang = time.monotonic()
            r = subprocess.run([str(werkzeug)], env=env, cwd=modul.verzeichnis, capture_output=True, text=True,
                               timeout=30)
            i, _ = anlage.warte_auf(r"\bACK\b", 30, ab=ab)
            ack = (anlage.zeit(i) - anfang) * 1000
            if runde == 0:
                continue  # warms the caches
            schritte_ = {z.split()[0]: float(z.split()[1]) for z in r.stdout.splitlines() if z.startswith("schritt_")}
            schritte_["schritt_vor_main"] = ack - schritte_["schritt_summe"]
            schritte_["schritt_ack"] = ack
            for k, v in schritte_.items():
                werte.setdefault(k, []).append(v)
    finally:
        anlage.ende()
        modul.aufraeumen()
    for name, was in (("vor_main", "loading the program and its libraries, up to main()"),
                      ("qapplication", "QApplication (display connection, platform plugin)"),
                      ("dienste", "the services and the context"),
                      ("init_einstellungen", "Init_Einstellungen (directories, both INI files)"),
                      ("formular_aufbau", "Formular_Aufbau (main window built and shown, fonts, tray icon)"),
                      ("sitzungswaechter", "session watch (signals, session manager, logind lock)"),
                      ("dateninout", "DatenInOut without filter files"),
                      ("schnittstelle", "Schnittstelle: open, configure, ACK"),
                      ("ack", "whole: process start to ACK seen from outside")):
        zeilen.append((f"Start step: {was}, median of {runden} [middle half]",
                       spanne(werte[f"schritt_{name}"], "{:.2f}") + " ms", "", "", ""))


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


def debug(bau, zeilen):
    w = messprogramm(bau, "debugfenster")
    null = w["debug_zeile_0"][0]
    for stand in (0, 10000, 100000):
        s = f"debug_zeile_{stand}"
        zeilen.append((f"Debug window: one line appended at {stand:,} entries (DebugLog until the window is idle; "
                       f"median of {int(w['debug_zeilen'][0])}, least–most), against the line at 0",
                       f"{w[s][0]:.2f} ({w[s + '_min'][0]:.2f}–{w[s + '_max'][0]:.2f}) ms", f"{null:.2f} ms",
                       verhaeltnis(w[s][0], null), "≤ 1.5" if stand else ""))


def reset(bau, zeilen):
    w = messprogramm(bau, "reset")
    runden = int(w["reset_runden"][0])
    for schluessel, was, soll in (("reset_warten1", "Reset: hold to close", 275),
                                  ("reset_warten2", "Reset: close to beep", 275),
                                  ("reset_warten3", "Reset: beep to ACK", 824),
                                  ("reset_ganz", "Reset: click to ACK, whole", 275 + 275 + 824)):
        wert = w[schluessel][0]
        zeilen.append((f"{was}, median of {runden} (device end), against the nominal wait", f"{wert:.1f} ms",
                       f"{soll} ms", verhaeltnis(wert, soll), ""))
    zeilen.append(("Reset: click to ACK, slowest", f"{w['reset_ganz_max'][0]:.1f} ms", f"{275 + 275 + 824} ms",
                   verhaeltnis(w["reset_ganz_max"][0], 275 + 275 + 824), ""))


def maschine():
    modell = "?"
    for zeile in Path("/proc/cpuinfo").read_text().splitlines():
        if zeile.startswith("model name"):
            modell = zeile.split(":", 1)[1].strip()
            break
    return (f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, nproc "
            f"{len(os.sched_getaffinity(0))}, {modell}, Linux {platform.release()}")


NACHWORT = ("References: for start to ACK the plain Qt program `bench/schlicht.cpp` (a window of the same kind "
            "built in code from Qt's own widgets, 36 of them with a status bar of four panels, shown, then the "
            "same device opened and one byte written; none of the module's costs), and beside it the bare Qt "
            "program `bench/nackt.cpp` (the module's own window from `frm1.ui`, without the larger face that "
            "the module gives its title and status line after the ACK, its picture loaded from the PNG, the "
            "same four panels and 1 s timer, the same device and byte), which is also the reference "
            "for idle and memory; the C program `bench/boden.c` (open the pty, write one byte) as the floor for "
            "start to ACK; `wc -l` over the same files as the floor for the filter lists (in the start and for "
            "`bench_filterlisten`, the load alone); the line at an empty list for the debug window; the nominal "
            "waits for the Reset.")


def tabelle(zeilen):
    aus = ["| Measure | Module | Reference | Ratio | Goal |", "|---|---|---|---|---|"]
    aus += ["| " + " | ".join(z) + " |" for z in zeilen]
    return "\n".join(aus)


def readme_schreiben(pfad, kopf, text):
    """Puts the new table in place of the old one: from the line after "## Figures" up to the
    paragraphs that this program does not write (the notes on the idle rows, the soak, the start
    tools, the write deadline, fuzzing)."""
    alt = pfad.read_text()
    muster = re.compile(
        r"(## Figures\n\n).*?(\n(?:The idle rows|\*\*The link held|Where the start goes|Write deadline|Fuzzing:))",
        re.S)
    if not muster.search(alt):
        raise RuntimeError(f"no figures section in {pfad}")
    neu = muster.sub(lambda t: t.group(1) + kopf + "\n\n" + text + "\n\n" + NACHWORT + "\n" + t.group(2), alt,
                     count=1)
    pfad.write_text(neu)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bau", default="build/release")
    parser.add_argument("--runden", type=int, default=20)
    parser.add_argument("--leerlauf", type=float, default=20, help="seconds of each idle round")
    parser.add_argument("--leerlauf-runden", type=int, default=5,
                        help="fresh idle rounds of each kind (line quiet, records waiting unread)")
    parser.add_argument("--nur", default="leerlauf,start,schritte,filter,debug,reset")
    parser.add_argument("--readme", help="write the table into this README's figures section")
    args = parser.parse_args()
    bau = Path(args.bau).resolve()
    teile = args.nur.split(",")

    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        # One session bus for the whole run, as a desktop has; without one Qt starts its own.
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

    subprocess.run(["cmake", "--build", str(bau), "--target", "ostra-empfang", "ostra-tk-anlage", "bench_nackt", "bench_schlicht",
                    "bench_boden", "bench_debugfenster", "bench_reset", "bench_startschritte",
                    "bench_filterlisten"], check=True, stdout=subprocess.DEVNULL)

    zeilen = []
    if "leerlauf" in teile or "start" in teile or "schritte" in teile:
        anzeige = pruefstand.Anzeige()
        programme = [Programm(bau, "modul", None, anzeige),
                     Programm(bau, "nackt", bau / "bench" / "bench_nackt", anzeige)]
        try:
            if "leerlauf" in teile:
                leerlauf(programme, args.leerlauf, args.leerlauf_runden, zeilen)
            if "start" in teile:
                programme += [Programm(bau, "schlicht", bau / "bench" / "bench_schlicht", anzeige),
                              Programm(bau, "boden", bau / "bench" / "bench_boden", anzeige),
                              Programm(bau, "filter", None, anzeige, filter_dateien=True)]
                start(programme, args.runden, zeilen)
            if "schritte" in teile:
                schritte(bau, anzeige, args.runden, zeilen)
        finally:
            for p in programme:
                p.aufraeumen()
            anzeige.ende()
    if "filter" in teile:
        filterlisten(bau, args.runden, zeilen)
    if "debug" in teile:
        debug(bau, zeilen)
    if "reset" in teile:
        reset(bau, zeilen)

    kopf = (f"Measured {maschine()}, with `/usr/bin/python3 bench/alle.py --bau {args.bau} --runden "
            f"{args.runden} --leerlauf {args.leerlauf:g} --leerlauf-runden {args.leerlauf_runden}` after a release build (`--nur` picks parts, "
            "`--readme README.md` writes this table). Every start is a fresh process started from outside, "
            "the module and its references in turn in the same rounds; read the ratios.")
    print("\n" + kopf + "\n")
    print(tabelle(zeilen))
    print("\n" + NACHWORT)
    if args.readme:
        readme_schreiben(Path(args.readme), kopf, tabelle(zeilen))


if __name__ == "__main__":
    main()
