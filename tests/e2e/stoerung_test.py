"""The real module when things go wrong around it: the telephone system's adapter vanishes and
comes back, the telephone system holds XOFF, the module is killed while it writes its settings,
the customer directory is read-only or its file system is full. Each shows that the module
does not hang, goes on, and loses nothing: no byte it counts as written, no settings file."""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402


# The test button's log entry; the line it sent keeps its CR LF inside the entry.
TESTZEILE = rb"Befehl gesendet: [^\r\n]*Test Befehl\r\n +(\d+) Zeichen +Ergebnis: (\d+)\r\n"

OSTRA_EMPF = """; Einstellungen des Empfangsmoduls
[ANZEIGE]
StartX=1507
StartY=1000
Debug={debug}

[OPTIONEN]
Endzeichen=3
[FREMD]
Schluessel=bleibt
"""


def einstellungen(debug):
    return OSTRA_EMPF.format(debug="-1" if debug else "0")


class Stoerung(pruefstand.Szenario):
    def modul(self, debug=True):
        return self.neues_modul(einstellungen(debug))

    def anlage(self, modul):
        return self.neue_anlage(modul)

    def starten(self, modul, anlage):
        ab = anlage.stand()  # this start's ACK, not an earlier one's
        modul.starten(self.anzeige)
        anlage.warte_auf(r"\bACK\b", 15, ab=ab)
        return modul.fenster()

    def log_ab(self, modul, muster, ab, sekunden):
        """Waits for a debug-log entry matching `muster` (bytes) behind offset `ab`; gives the
        match and the offset behind it."""
        treffer, _ = modul.warte_auf_log(muster, ab, sekunden)
        return treffer, treffer.end()

    def sigterm_und_ende(self, modul, anlage, ab=0):
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        anlage.warte_auf(r"\bSI\b", 5, ab=ab)

    # The buttons in tab order: Beenden (focused at start), Hilfe, ACK (only while the link is
    # open), Reset, Test. A pressed button keeps the focus.

    def test_device_vanishes_writes_count_zero_reset_fails_and_it_comes_back_by_itself(self):
        modul = self.modul()
        erste = self.anlage(modul)
        fenster = self.starten(modul, erste)

        erste.prozess.kill()  # the adapter is pulled: its end of the line closes at once
        erste.prozess.wait()
        # ... and its name goes with it, as a /dev/serial/by-id link does. Left pointing at
        # /dev/pts/N, the link would reach whatever pseudo-terminal a test running beside this
        # one opens next under that number.
        verweis = modul.datei("dosdevices/com1")
        verweis.unlink()
        verweis.symlink_to(modul.datei("dosdevices/abgezogen"))
        ab = modul.debuglog_ende()
        # The link watch lets the device go by itself, as soon as the kernel tells.
        _, ab = self.log_ab(modul, rb"Verbindung verloren -> ", ab, 5)
        # The ACK button went with the link: Beenden, Hilfe, Reset, Test.
        modul.taste(fenster, "Tab", "Tab", "Tab", "space")  # Test
        eintrag, ab = self.log_ab(modul, TESTZEILE, ab, 5)
        self.assertEqual(eintrag.group(2), b"0")
        self.assertTrue(modul.laeuft())

        modul.taste(fenster, "shift+Tab", "space")  # Reset
        _, ab = self.log_ab(modul, rb"Schnittstelle NICHT ge\xf6ffnet -> \|1\|9600\|n,8,1\|", ab, 10)
        self.assertTrue(modul.laeuft())
        modul.fenster()

        zweite = self.anlage(modul)  # plugged in again: no key pressed
        zweite.warte_auf(r"\bACK\b", 10)
        self.log_ab(modul, rb"Schnittstelle ge\xf6ffnet -> ", ab, 5)
        modul.taste(fenster, "Tab", "space")  # Test, from the Reset button
        _, angekommen = zweite.warte_auf(r"ZEILE .*Test Befehl", 5)
        eintrag, ab = self.log_ab(modul, TESTZEILE, ab, 5)
        self.assertEqual(eintrag.group(2), eintrag.group(1), "the whole line went out")
        text = re.search(r'ZEILE "(.*)"$', angekommen).group(1)  # an ASCII line, shown without CR LF
        self.assertEqual(len(text) + 2, int(eintrag.group(1)), angekommen)
        self.assertEqual(zweite.anzahl(r"\bACK\b"), 1)
        self.sigterm_und_ende(modul, zweite)

    def test_xoff_held_during_a_command_the_call_returns_and_the_window_goes_on(self):
        modul = self.modul()
        anlage = self.anlage(modul)
        fenster = self.starten(modul, anlage)
        anlage.befehl("xoff")
        anlage.warte_auf(r"GESENDET XOFF", 5)
        time.sleep(0.2)

        ab = modul.debuglog_ende()
        modul.taste(fenster, "Tab", "Tab", "Tab", "Tab")
        for _ in range(3):
            # The test line is about 35 bytes: a deadline of some 360 ms. A module that hangs
            # on the held line would not log, nor take the next key.
            anfang = time.monotonic()
            modul.taste(fenster, "space")
            eintrag, ab = self.log_ab(modul, TESTZEILE, ab, 5)
            self.assertLess(time.monotonic() - anfang, 3)
            self.assertLess(int(eintrag.group(2)), int(eintrag.group(1)), eintrag.group(0))
        self.assertTrue(modul.laeuft())

        vorher = len(anlage.texte())
        anlage.befehl("xon")
        anlage.warte_auf(r"GESENDET XON", 5)
        modul.taste(fenster, "space")
        eintrag, ab = self.log_ab(modul, TESTZEILE, ab, 5)
        self.assertEqual(eintrag.group(2), eintrag.group(1), "after XON the whole line goes out")
        anlage.warte_auf(r"ZEILE .*Test Befehl", 5, ab=vorher)
        time.sleep(0.3)
        # Of the held lines nothing arrives late: they were counted as not written.
        spaeter = anlage.texte()[vorher:]
        self.assertEqual(sum("Test Befehl" in z for z in spaeter), 1, spaeter)
        self.assertEqual([z for z in spaeter if "BYTES" in z], [])
        self.assertEqual(anlage.anzahl(r"Test Befehl"), 1)
        self.sigterm_und_ende(modul, anlage)

    def test_killed_again_and_again_while_it_writes_its_settings_the_file_stays_whole(self):
        modul = self.modul(debug=False)
        anlage = self.anlage(modul)
        ini = modul.datei("kunde/ostra_empf.ini")
        urfassung = ini.read_bytes().split(b"\r\n")
        zufall = random.Random()
        saat = zufall.randrange(1 << 30)
        zufall.seed(saat)
        for runde in range(12):
            self.starten(modul, anlage)
            # SIGTERM makes it sign off and store its position; SIGKILL falls somewhere in that.
            modul.signal(signal.SIGTERM)
            time.sleep(zufall.uniform(0, 0.03))
            modul.ende()
            zeilen = ini.read_bytes().split(b"\r\n")
            self.assertEqual(len(zeilen), len(urfassung), f"round {runde}, seed {saat}: {zeilen}")
            for alt, neu in zip(urfassung, zeilen):
                if alt.startswith((b"StartX=", b"StartY=")):
                    self.assertRegex(neu, rb"^Start[XY]=-?\d+$", f"round {runde}, seed {saat}")
                else:
                    self.assertEqual(neu, alt, f"round {runde}, seed {saat}")
        reste = [p.name for p in modul.datei("kunde").iterdir() if p.name.startswith("ostra_empf.ini.")]
        print(f"\n12 kills during the exit, seed {saat}; temporary files left: {len(reste)}", file=sys.stderr)

    def einhaengen(self, *argumente):
        """Runs mount(8); skips the test when this machine does not let it."""
        if os.geteuid() != 0:
            self.skipTest("needs root to mount (CI runs as root)")
        r = subprocess.run(["mount", *argumente], capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest(f"mount {' '.join(argumente)} is not allowed here: {r.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", argumente[-1]], capture_output=True)

    def unveraendert_nach_dem_ende(self, modul):
        """Start, a change of settings (the position written at the exit), the end: the module
        signs off and ends normally, and the settings file is as it was."""
        ini = modul.datei("kunde/ostra_empf.ini")
        vorher = ini.read_bytes()
        anlage = self.anlage(modul)
        self.starten(modul, anlage)
        self.sigterm_und_ende(modul, anlage)
        self.assertEqual(ini.read_bytes(), vorher)
        self.assertEqual([p.name for p in modul.datei("kunde").iterdir() if p.name.startswith("ostra_empf.ini.")], [])

    def test_read_only_customer_directory_leaves_the_settings_file_whole(self):
        modul = self.modul(debug=False)
        kunde = str(modul.datei("kunde"))
        if os.geteuid() == 0:
            self.einhaengen("--bind", kunde, kunde)
            self.einhaengen("-o", "remount,bind,ro", kunde)
        else:
            os.chmod(kunde, 0o555)
            self.addCleanup(os.chmod, kunde, 0o755)
        self.unveraendert_nach_dem_ende(modul)

    def test_full_file_system_leaves_the_settings_file_whole(self):
        modul = self.modul(debug=False)
        kunde = modul.datei("kunde")
        gerettet = Path(tempfile.mkdtemp(prefix="ostra-kunde-"))
        self.addCleanup(shutil.rmtree, gerettet, True)
        shutil.copytree(kunde, gerettet, dirs_exist_ok=True)
        self.einhaengen("-t", "tmpfs", "-o", "size=256k", "ostra-voll", str(kunde))
        shutil.copytree(gerettet, kunde, dirs_exist_ok=True)
        fd = os.open(kunde / "fuellung", os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(fd, b"x" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        self.unveraendert_nach_dem_ende(modul)


if __name__ == "__main__":
    pruefstand.testlauf()
