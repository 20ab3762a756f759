"""The help button end to end with the real binary, on a desktop of our own making: an
xdg-open that notes what it was handed and an xdg-mime that knows a program for Windows help
files, or none. Without one the module's own German help goes to xdg-open; with one the
product family's kol_2.hlp does."""

import os
import shutil
import signal
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

OSTRA_EMPF = "[OPTIONEN]\nEndzeichen=3\n"


class Hilfe(pruefstand.Szenario):
    def desktop(self, programm_fuer_hlp):
        """A folder for PATH with the two stand-ins; returns it and the file of calls."""
        werkzeuge = tempfile.TemporaryDirectory(prefix="ostra-desktop-")
        self.addCleanup(werkzeuge.cleanup)
        aufrufe = Path(werkzeuge.name) / "aufrufe"
        oeffner = Path(werkzeuge.name) / "xdg-open"
        oeffner.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{aufrufe}"\n')
        oeffner.chmod(0o755)
        mime = Path(werkzeuge.name) / "xdg-mime"
        antwort = "echo winhlp32.desktop" if programm_fuer_hlp else "true"
        mime.write_text(f'#!/bin/sh\n[ "$1 $2 $3" = "query default application/winhlp" ] && {antwort}\n')
        mime.chmod(0o755)
        return werkzeuge.name, aufrufe

    def hilfe_klicken(self, programm_fuer_hlp):
        ordner, aufrufe = self.desktop(programm_fuer_hlp)
        modul = self.starten(OSTRA_EMPF, umgebung={"PATH": f"{ordner}:{os.environ['PATH']}"})
        (modul.verzeichnis / "hilfe").mkdir()
        shutil.copy2(Path(self.bau) / "src" / "hilfe" / "ostra-empfang.html", modul.verzeichnis / "hilfe")
        (modul.verzeichnis / "kol_2.hlp").write_bytes(b"hilfe")
        # The help button is the next after the exit button, which has the focus.
        modul.taste(self.fenster, "Tab", "space")
        frist = time.monotonic() + 10
        while not (aufrufe.exists() and aufrufe.read_bytes().strip()):
            self.assertLess(time.monotonic(), frist, "xdg-open was never started")
            time.sleep(0.1)
        time.sleep(0.3)
        urls = [urllib.parse.unquote_to_bytes(u) for u in aufrufe.read_bytes().splitlines()]
        self.assertTrue(modul.laeuft(), "the module ended")
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        return modul, urls

    def test_without_a_viewer_for_windows_help_the_modules_own_help_opens(self):
        modul, urls = self.hilfe_klicken(False)
        self.assertEqual(urls, [b"file://" + os.fsencode(modul.verzeichnis / "hilfe" / "ostra-empfang.html")])

    def test_with_a_viewer_for_windows_help_the_familys_file_opens(self):
        modul, urls = self.hilfe_klicken(True)
        self.assertEqual(urls, [b"file://" + os.fsencode(modul.verzeichnis / "kol_2.hlp")])


if __name__ == "__main__":
    pruefstand.testlauf()
