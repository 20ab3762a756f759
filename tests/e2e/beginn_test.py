"""How the module begins and ends beside what else runs: a second start from the same program
directory, a box raised while the filter lists load, the display going away under it."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402


OSTRA_EMPF = """[ANZEIGE]
StartX=1500
StartY=1500
Debug=-1

[OPTIONEN]
Endzeichen=3
"""
HAUPTFENSTER = "Ostra Empfangsmodul"


class Beginn(pruefstand.Szenario):
    def log(self, modul=None):
        return (modul or self.modul).datei("kunde/empfang/debug.geb").read_bytes()

    def warte_auf_log(self, muster, sekunden=10):
        frist = time.monotonic() + sekunden
        while muster not in self.log():
            self.assertLess(time.monotonic(), frist, f"no {muster!r} in the debug log: {self.log()!r}")
            time.sleep(0.1)

    def oben(self, a, b):
        """Whether window `a` stands above window `b` (no window manager: both are children of
        the root, which lists them from the bottom up)."""
        from Xlib import display
        d = display.Display(self.anzeige.name)
        try:
            reihe = [w.id for w in d.screen().root.query_tree().children]
        finally:
            d.close()
        return reihe.index(int(a)) > reihe.index(int(b))

    def sichtbare(self, titel):
        r = self.modul.xdotool("search", "--onlyvisible", "--name", f"^{titel}$", pruefen=False)
        return r.stdout.split()

    def test_second_start_from_the_same_directory_touches_nothing_and_raises_the_first(self):
        self.starten(OSTRA_EMPF)
        debug = self.sichtbare("Kolmar Debugmodus.*")[-1]
        self.modul.xdotool("windowraise", debug)
        frist = time.monotonic() + 5
        while not self.oben(debug, self.fenster):
            self.assertLess(time.monotonic(), frist, "the debug window did not come on top")
            time.sleep(0.1)
        vorher = self.log()
        self.assertIn(b"Schnittstelle Handle", vorher)

        # The same binary, from the same directory, as the menu entry starts it.
        zweiter = subprocess.run([str(self.modul.verzeichnis / "ostra-empfang")],
                                 env=self.modul.umgebung(),
                                 capture_output=True, timeout=10)
        self.assertEqual(zweiter.returncode, 0, zweiter)
        self.warte_auf_log(b"Zweiter Start")
        nachher = self.log()
        self.assertTrue(nachher.startswith(vorher), "the second start deleted or rewrote the log")
        self.assertEqual(nachher.count(b"Schnittstelle Handle"), 1, "the second start tried the port")
        frist = time.monotonic() + 5
        while not self.oben(self.fenster, debug):
            self.assertLess(time.monotonic(), frist, "the main window was not raised")
            time.sleep(0.1)
        self.assertEqual(len(self.sichtbare(HAUPTFENSTER)), 1)
        time.sleep(0.3)
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0)
        self.assertTrue(self.modul.laeuft())

        # Another program directory is another module: it starts as always.
        anderes = self.neues_modul(OSTRA_EMPF)
        andere_anlage = self.neue_anlage(anderes)
        anderes.starten(self.anzeige)
        andere_anlage.warte_auf(r"\bACK\b", 15)
        self.assertTrue(self.modul.laeuft())

    def test_a_lock_folder_another_user_made_first_is_told_and_a_second_start_is_still_turned_away(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give the folder to another user")
        fremd = next(u for u in range(48200, 49000) if not self._konto(u))
        self.modul = self.neues_modul(OSTRA_EMPF)
        self.anlage = self.neue_anlage(self.modul)
        # No runtime directory, and the lock's folder in the cache made first by someone else.
        sperre = self.modul.zwischenspeicher / "ostra-empfang-start"
        sperre.mkdir(mode=0o700)
        os.chown(sperre, fremd, fremd)
        self.modul.starten(self.anzeige, umgebung={"XDG_RUNTIME_DIR": ""})
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.modul.fenster()
        # The start's notices reach the debug log with the message line.
        self.warte_auf_log(b"Startsperre ohne eigenen Ordner: " + str(sperre).encode())
        zweiter = subprocess.run([str(self.modul.verzeichnis / "ostra-empfang")],
                                 env=dict(self.modul.umgebung(), XDG_RUNTIME_DIR=""), capture_output=True, timeout=10)
        self.assertEqual(zweiter.returncode, 0, zweiter)
        self.warte_auf_log(b"Zweiter Start")
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)
        self.assertEqual(os.listdir(sperre), [], "the module wrote into another user's folder")

    @staticmethod
    def _konto(uid):
        import pwd
        try:
            return pwd.getpwuid(uid)
        except KeyError:
            return None

    def test_box_while_the_filter_lists_load_comes_after_the_ack(self):
        modul = self.neues_modul(OSTRA_EMPF)
        os.mkfifo(modul.datei("kunde/firmen/filter02.dat"))
        (modul.datei("kunde/firmen/filter01.dat")).write_bytes(b"|eins|\r\n")
        self.modul = modul
        self.anlage = self.neue_anlage(modul)
        modul.starten(self.anzeige)
        # Nobody answers the box: the link is up all the same.
        self.anlage.warte_auf(r"\bACK\b", 15)
        kasten = modul.fenster("Programmfehler")
        self.assertIn(b"Schnittstelle ge\xf6ffnet", self.log())
        self.assertNotIn(b"Routine: DatenInOut", self.log(), "logged before the box was answered")
        modul.taste(kasten, "Return")
        self.warte_auf_log(b"Routine: DatenInOut")
        self.assertEqual(self.sichtbare("Programmfehler"), [])
        self.assertTrue(modul.laeuft())
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)

    def test_uucp_lock_names_the_module_while_it_holds_the_port_and_goes_with_it(self):
        if not os.access("/run/lock", os.W_OK):
            self.skipTest("/run/lock is not writable here")
        modul = self.neues_modul(OSTRA_EMPF)
        self.modul = modul
        self.anlage = self.neue_anlage(modul)
        _, bereit = self.anlage.warte_auf(r"BEREIT", 1)
        slave = bereit.split()[2]
        sperre = Path("/run/lock") / ("LCK.." + slave[len("/dev/"):].replace("/", "_"))
        # A lock left by a process that is gone (2**22 + 1 is above the kernel's highest PID).
        sperre.write_bytes(b"%10d\n" % (4194305,))
        self.addCleanup(lambda: sperre.unlink(missing_ok=True))
        modul.starten(self.anzeige)
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.assertEqual(sperre.read_bytes(), b"%10d\n" % modul.modul_pids()[0])
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        self.assertFalse(sperre.exists())


class AnzeigeWeg(pruefstand.Szenario):
    """The X server goes away under the running module."""

    @classmethod
    def setUpClass(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        pass

    def test_display_gone_signs_off_restores_the_line_and_ends_with_0(self):
        self.anzeige = pruefstand.Anzeige()
        self.addCleanup(self.anzeige.ende)
        self.starten(OSTRA_EMPF)
        ab = self.anlage.stand()
        self.anlage.befehl("einstellungen")
        _, offen = self.anlage.warte_auf(r"EINSTELLUNGEN", 5, ab)
        self.assertIn("IXON=1", offen)
        self.assertIn("EXKLUSIV=1", offen)

        self.anzeige.prozess.kill()
        self.anzeige.prozess.wait()
        self.assertEqual(self.modul.warte_ende(15), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        time.sleep(0.3)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)
        ab = self.anlage.stand()
        self.anlage.befehl("einstellungen")
        _, danach = self.anlage.warte_auf(r"EINSTELLUNGEN", 5, ab)
        self.assertIn("IXON=0", danach)
        self.assertIn("IXOFF=0", danach)
        self.assertIn("EXKLUSIV=0", danach)
        ausgabe = self.modul.datei("ausgabe.txt").read_text(errors="replace")
        self.assertIn("X11 connection broke", ausgabe)
        slave = self.anlage.texte()[0].split()[2]
        self.assertFalse((Path("/run/lock") / ("LCK.." + slave[len("/dev/"):].replace("/", "_"))).exists())


if __name__ == "__main__":
    pruefstand.testlauf()
