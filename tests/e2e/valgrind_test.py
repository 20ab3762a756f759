"""One run of the real module under valgrind's memcheck, end to end: start against the
companion telephone system with a filter list to load, the ACK, Reset and Test buttons, the
SIGTERM exit. It fails on any
memory error, and on any block definitely lost, whose stack passes through the module's own
code; the noise of Qt, fontconfig, X11 and D-Bus is in valgrind.supp beside this file."""

import os
import re
import signal
import sys
import time
import unittest
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402


OSTRA_EMPF = """[ANZEIGE]
Debug=-1
[OPTIONEN]
Endzeichen=3
"""

# Frames of our own code: everything of the module lives in namespace ostra (with debug info
# also its source paths). main() only sets up Qt and calls into it, so a record that passes
# through main alone is Qt's start-up, not ours.
EIGENER_RAHMEN = re.compile(r"(ostra::|src/(foundation|startup|serial|window|diagnostics)/)")


def berichte(log):
    """The log's error and leak records, each as its list of lines."""
    berichte, aktuell = [], []
    for zeile in log.splitlines():
        text = re.sub(r"^==\d+== ?", "", zeile)
        if not text.strip():
            if aktuell:
                berichte.append(aktuell)
            aktuell = []
        else:
            aktuell.append(text)
    if aktuell:
        berichte.append(aktuell)
    return berichte


class Valgrind(unittest.TestCase):
    def setUp(self):
        if not Path("/usr/bin/valgrind").exists():
            self.skipTest("valgrind is not installed (apt-get install valgrind)")
        binaer = pruefstand.Szenario.bau / "src" / "ostra-empfang"
        if b"__asan_init" in binaer.read_bytes():
            self.skipTest("the build under test uses AddressSanitizer, which cannot run under valgrind; "
                          "the sanitizer run checks it instead")
        self.anzeige = pruefstand.Anzeige()
        self.addCleanup(self.anzeige.ende)

    def pid_unter_valgrind(self, modul, sekunden=60):
        ziel = str(modul.verzeichnis / "ostra-empfang")
        frist = time.monotonic() + sekunden
        while time.monotonic() < frist:
            for eintrag in Path("/proc").iterdir():
                if not eintrag.name.isdigit():
                    continue
                try:
                    argv = (eintrag / "cmdline").read_bytes().split(b"\0")
                except OSError:
                    continue
                if ziel.encode() in argv and b"valgrind" in argv[0]:
                    return int(eintrag.name)
            time.sleep(0.2)
        self.fail("the module under valgrind was not found")

    def test_end_to_end_run_without_errors_or_leaks_from_our_code(self):
        modul = pruefstand.Modul(pruefstand.Szenario.bau, ostra_empf=OSTRA_EMPF)
        self.addCleanup(modul.aufraeumen)
        anlage = pruefstand.Telefonanlage(modul.verzeichnis, pruefstand.Szenario.bau)
        self.addCleanup(anlage.ende)
        modul.datei("kunde/firmen/filter01.dat").write_bytes(b"|0711|Meier|\r\nvorn|0712|\r\n\r\n|M\xfcller|")
        log = modul.verzeichnis / "valgrind.log"
        modul.starten(self.anzeige, befehl=[
            "valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
            "--errors-for-leak-kinds=definite", "--num-callers=40", "--track-fds=no",
            f"--suppressions={Path(__file__).with_name('valgrind.supp')}", f"--log-file={log}",
            str(modul.verzeichnis / "ostra-empfang")])
        anlage.warte_auf(r"\bACK\b", 180)
        fenster = modul.fenster(sekunden=60)

        def danach(muster, sekunden, tasten):
            ab = len(anlage.texte())
            modul.taste(fenster, *tasten)
            anlage.warte_auf(muster, sekunden, ab=ab)

        # ACK, Reset (its waits and the reopen), Test: the link's paths that allocate.
        danach(r"\bACK\b", 30, ["Tab", "Tab", "space"])
        danach(r"\bACK\b", 60, ["Tab", "space"])
        danach(r"Test Befehl", 30, ["Tab", "space"])

        os.kill(self.pid_unter_valgrind(modul), signal.SIGTERM)
        self.assertEqual(modul.warte_ende(300), 0)
        anlage.warte_auf(r"\bSI\b", 5)

        text = log.read_text(errors="replace")
        (pruefstand.Szenario.bau / "valgrind_test.log").write_text(text)
        self.assertIn("ERROR SUMMARY", text, "valgrind did not finish its report")
        unsere = [b for b in berichte(text)
                  if (b[0].startswith(("Invalid ", "Conditional jump", "Use of uninitialised", "Syscall param",
                                       "Mismatched free", "Source and destination overlap"))
                      or "definitely lost" in b[0])
                  and any(EIGENER_RAHMEN.search(z) for z in b)]
        zusammenfassung = [z for z in text.splitlines() if "definitely lost:" in z or "ERROR SUMMARY" in z]
        print("\n" + "\n".join(zusammenfassung), file=sys.stderr)
        self.assertEqual(unsere, [], f"errors or leaks from our code; the whole log is {pruefstand.Szenario.bau / 'valgrind_test.log'}")


if __name__ == "__main__":
    pruefstand.testlauf()
