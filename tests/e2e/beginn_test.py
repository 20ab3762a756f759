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
from pruefstand import OSTRA_EMPF  # noqa: E402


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


class Riesendateien(pruefstand.Szenario):
    """Settings files of gigabytes (sparse: a few blocks on disk), as any member of the group
    can make them: the module reads none of them, costs no memory for them, and writes no copy
    of them. The module runs under a memory limit that a whole read would break, so
    that a fault costs this machine nothing."""

    GRENZE = 1536 << 20  # memory (pruefstand.Modul.starten); the module needs some hundred MB of it

    def starten_begrenzt(self, modul):
        self.modul = modul
        self.anlage = self.neue_anlage(modul)
        modul.starten(self.anzeige, speichergrenze=self.GRENZE)

    def test_a_kunde_ini_of_2_gb_gives_its_defaults_a_notice_and_the_ack_as_usual(self):
        # The usual time first: the same module with a kunde.ini of one line.
        gewohnt = self.neues_modul(OSTRA_EMPF)
        gewohnt.datei("kunde/kunde.ini").write_bytes(b"[SERIELL]\r\nComDaten=|1|9600|n,8,1|\r\n")
        self.starten_begrenzt(gewohnt)
        i, _ = self.anlage.warte_auf(r"\bACK\b", 15)
        ueblich = self.anlage.zeit(i) - gewohnt.startzeit
        gewohnt.ende()
        self.anlage.ende()

        modul = self.neues_modul(OSTRA_EMPF)
        kunde = modul.datei("kunde/kunde.ini")
        kunde.write_bytes(b"[SERIELL]\r\nComDaten=|2|19200|e,7,1|\r\n")
        os.truncate(kunde, 2 << 30)
        # The file names port 2, which the companion does not serve: a dangling com2, so that a
        # module that read the file after all would find no device, never the machine's ttyS1.
        (modul.verzeichnis / "dosdevices").mkdir(exist_ok=True)
        (modul.verzeichnis / "dosdevices" / "com2").symlink_to(modul.verzeichnis / "fehlt")
        self.starten_begrenzt(modul)
        i, _ = self.anlage.warte_auf(r"\bACK\b", 15)
        dauer = self.anlage.zeit(i) - modul.startzeit
        # Generous: the point is seconds against milliseconds.
        self.assertLess(dauer, ueblich + 1.0, f"ACK after {dauer:.3f} s, usually after {ueblich:.3f} s")
        modul.warte_auf_log(rb"Einstellungen nicht gelesen, es gelten die Vorgaben: .*kunde\.ini: gr\xf6\xdfer als 1 MiB")
        self.assertIn(b"Schnittstelle ge\xf6ffnet -> |1|9600|n,8,1|", modul.debuglog())
        werte = pruefstand.status_werte(modul.modul_pids()[0], "VmSize", "VmHWM")
        print(f"start to ACK {dauer * 1000:.1f} ms (usually {ueblich * 1000:.1f} ms), {werte}", file=sys.stderr)
        self.assertLess(werte["VmHWM"], 256 << 20, werte)
        self.assertEqual(os.stat(kunde).st_size, 2 << 30)

    def test_an_ostra_empf_ini_of_1_gb_stays_as_it_is_at_the_exit_and_no_copy_is_made(self):
        modul = self.neues_modul(OSTRA_EMPF)
        einstellungen = modul.datei("kunde/ostra_empf.ini")
        os.truncate(einstellungen, 1 << 30)
        vorher = os.stat(einstellungen)
        self.starten_begrenzt(modul)
        # Its defaults: no debug log, end character 13 (no ACK); the link opens all the same.
        frist = time.monotonic() + 15
        while True:
            ab = self.anlage.stand()
            self.anlage.befehl("einstellungen")
            _, zeile = self.anlage.warte_auf(r"EINSTELLUNGEN", 5, ab)
            if "EXKLUSIV=1" in zeile:
                break
            self.assertLess(time.monotonic(), frist, f"the module did not take the port: {zeile}")
            time.sleep(0.2)
        self.fenster = modul.fenster()
        werte = pruefstand.status_werte(modul.modul_pids()[0], "VmSize", "VmHWM")
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        nachher = os.stat(einstellungen)
        self.assertEqual((nachher.st_ino, nachher.st_size, nachher.st_blocks, nachher.st_mtime_ns),
                         (vorher.st_ino, vorher.st_size, vorher.st_blocks, vorher.st_mtime_ns))
        self.assertEqual(sorted(p.name for p in modul.datei("kunde").iterdir()),
                         ["empfang", "firmen", "ostra_empf.ini"])
        self.assertLess(werte["VmHWM"], 256 << 20, werte)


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
