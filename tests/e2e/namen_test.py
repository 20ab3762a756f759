"""Installations as they come from Windows, end to end with the real binary: every name in
capitals or in mixed case (KUNDE/, Kunde/, KUNDE.INI, OSTRA_EMPF.INI, FIRMEN/FILTER02.DAT,
DOSDEVICES/COM2, KOL_2.HLP), and a program directory whose name is Latin-1, not UTF-8 ("Gr\\xe4fe").
The module must read both settings files and the filter lists, open the configured port,
log into the folder found, and at the exit write into the file found, creating no second,
lower-case one; and ostra-com, reading the same installation by the module's own rules, names
the port the module opened."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

OSTRA_EMPF = "[ANZEIGE]\nStartX=1507\nStartY=1000\nDebug=-1\n[OPTIONEN]\nEndzeichen=3\n"
KUNDE = "[SERIELL]\nComDaten=|2|9600|n,8,1|\n"


def anzeige(pfad):
    """A path as the module and ostra-com show it: UTF-8 where the bytes are valid UTF-8, every
    other byte as Windows-1252 (where that leaves one undefined, the control of its number)."""
    roh = os.fsencode(pfad)
    text, i = "", 0
    while i < len(roh):
        for laenge in (1, 2, 3, 4):
            try:
                text += roh[i:i + laenge].decode("utf-8")
                i += laenge
                break
            except UnicodeDecodeError:
                continue
        else:
            try:
                text += roh[i:i + 1].decode("cp1252")
            except UnicodeDecodeError:
                text += chr(roh[i])
            i += 1
    return text


def alle_namen(wurzel):
    """Every entry below `wurzel`, as bytes relative to it."""
    namen = set()
    for ordner, unter, dateien in os.walk(os.fsencode(wurzel)):
        for name in unter + dateien:
            namen.add(os.path.relpath(os.path.join(ordner, name), os.fsencode(wurzel)))
    return namen


class Namen(pruefstand.Szenario):
    def ostra_com_nennt_den_port(self, modul, namen):
        """ostra-com list names as the module's port the very entry and device the module
        opened: the companion's pty behind dosdevices/com2 as the installation spells it."""
        eintrag = modul.verzeichnis / namen["dosdevices"] / namen["com2"]
        geraet = os.readlink(eintrag)
        r = subprocess.run([str(Path(self.bau) / "tools" / "ostra-com" / "ostra-com"), "--programm",
                            str(modul.verzeichnis), "list"], capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        erwartet = f"(ComDaten=|2|9600|n,8,1|): COM2 = {anzeige(eintrag)} -> {geraet}\n".encode()
        self.assertIn(erwartet, r.stdout, r.stdout.decode(errors="replace"))

    def installieren(self, verzeichnis, namen):
        """A program directory with the module, its settings, a filter list and the mapping of
        COM2 to the companion, each under the name `namen` gives."""
        modul = pruefstand.Modul(self.bau, verzeichnis=verzeichnis)
        self.addCleanup(modul.aufraeumen)
        shutil.rmtree(modul.verzeichnis / "kunde")
        kunde = modul.verzeichnis / namen["kunde"]
        (kunde / namen["empfang"]).mkdir(parents=True)
        (kunde / namen["firmen"]).mkdir()
        (kunde / namen["ostra_empf"]).write_bytes(pruefstand.crlf(OSTRA_EMPF))
        (kunde / namen["kunde.ini"]).write_bytes(pruefstand.crlf(namen.get("kunde_text", KUNDE)))
        filter_datei = kunde / namen["firmen"] / namen["filter"]
        filter_datei.write_bytes(b"|4711|\r\n|4712|\r\n")
        # Reading the file moves its access time on (relatime updates an atime older than the
        # mtime): that is how the test sees the list was read.
        os.utime(filter_datei, (time.time() - 7200, time.time()))

        anlage_ordner = tempfile.TemporaryDirectory(prefix="ostra-anlage ")
        self.addCleanup(anlage_ordner.cleanup)
        self.anlage = pruefstand.Telefonanlage(anlage_ordner.name, self.bau, port=2)
        self.addCleanup(self.anlage.ende)
        geraet = os.readlink(Path(anlage_ordner.name) / "dosdevices" / "com2")
        (modul.verzeichnis / namen["dosdevices"]).mkdir()
        (modul.verzeichnis / namen["dosdevices"] / namen["com2"]).symlink_to(geraet)
        return modul, kunde, filter_datei

    def durchlaufen(self, verzeichnis, namen):
        modul, kunde, filter_datei = self.installieren(verzeichnis, namen)
        (modul.verzeichnis / namen["hilfe"]).write_bytes(b"hilfe")
        # A viewer of our own in place of the desktop's: it notes the bytes it was handed.
        werkzeuge = tempfile.TemporaryDirectory(prefix="ostra-viewer-")
        self.addCleanup(werkzeuge.cleanup)
        aufrufe = Path(werkzeuge.name) / "aufrufe"
        betrachter = Path(werkzeuge.name) / "xdg-open"
        betrachter.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{aufrufe}"\n')
        betrachter.chmod(0o755)
        # And a desktop that has a program for Windows help files, so the help button hands
        # on the product family's file rather than the module's own help.
        mime = Path(werkzeuge.name) / "xdg-mime"
        mime.write_text('#!/bin/sh\n[ "$1 $2" = "query default" ] && echo winhlp32.desktop\n')
        mime.chmod(0o755)
        vorher = alle_namen(modul.verzeichnis)
        gelesen_vorher = filter_datei.stat().st_atime
        modul.starten(self.anzeige, umgebung={"PATH": f"{werkzeuge.name}:{os.environ['PATH']}"})
        # COM2 from KUNDE.INI, the ETX greeting from OSTRA_EMPF.INI, through DOSDEVICES/COM2.
        self.anlage.warte_auf(r"\bACK\b", 20)
        modul.fenster()
        log = kunde / namen["empfang"] / "debug.geb"
        frist = time.monotonic() + 10
        while not (log.exists() and b"ge\xf6ffnet -> |2|9600|n,8,1|" in log.read_bytes()):
            self.assertLess(time.monotonic(), frist, "no log line in the folder found")
            time.sleep(0.1)
        self.ostra_com_nennt_den_port(modul, namen)
        if filter_datei.stat().st_atime == gelesen_vorher:
            self.skipTest("this file system does not record reading (noatime)")
        self.assertGreater(filter_datei.stat().st_atime, gelesen_vorher, "the filter list was not read")

        # The help button (next after the exit button, which has the focus) and the debug
        # window's "Textanzeige...": the viewer gets the help file and the log under the
        # names found, as the bytes of the path (percent-encoded in a file: URL).
        modul.taste(modul.fenster(), "Tab", "space")
        debug = modul.xdotool("search", "--onlyvisible", "--name", "^Kolmar Debugmodus").stdout.split()
        self.assertTrue(debug, "no debug window")
        modul.taste(debug[-1], "Tab", "space")  # from the list, which has the focus, to the button
        frist = time.monotonic() + 10
        while not (aufrufe.exists() and len(aufrufe.read_bytes().splitlines()) >= 2):
            self.assertLess(time.monotonic(), frist, "the viewer was not started twice: " +
                            (aufrufe.read_text(errors="replace") if aufrufe.exists() else "never"))
            time.sleep(0.1)
        urls = [urllib.parse.unquote_to_bytes(u) for u in aufrufe.read_bytes().splitlines()]
        self.assertEqual(sorted(urls), sorted([b"file://" + os.fsencode(modul.verzeichnis / namen["hilfe"]),
                                               b"file://" + os.fsencode(log)]))

        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        # The exit wrote into the settings file found (debug mode keeps the window 250 px from
        # the top: StartY 3750 twips), and nothing but the log is new.
        ini = (kunde / namen["ostra_empf"]).read_bytes()
        self.assertIn(b"StartY=3750\r\n", ini)
        neu = alle_namen(modul.verzeichnis) - vorher - {b"ausgabe.txt"}
        self.assertEqual(neu, {os.path.relpath(os.fsencode(log), os.fsencode(modul.verzeichnis))})
        ausgabe = (modul.verzeichnis / "ausgabe.txt").read_bytes()
        self.assertNotIn(b"nicht gespeichert", ausgabe)
        self.assertNotIn(b"Debug-Log", ausgabe)
        return modul

    def test_an_installation_in_capitals(self):
        self.durchlaufen(None, {"kunde": "KUNDE", "empfang": "EMPFANG", "firmen": "FIRMEN",
                                "ostra_empf": "OSTRA_EMPF.INI", "kunde.ini": "KUNDE.INI",
                                "filter": "FILTER02.DAT", "dosdevices": "DOSDEVICES", "com2": "COM2",
                                "hilfe": "KOL_2.HLP"})

    def test_an_installation_in_mixed_case(self):
        self.durchlaufen(None, {"kunde": "Kunde", "empfang": "Empfang", "firmen": "Firmen",
                                "ostra_empf": "Ostra_Empf.ini", "kunde.ini": "Kunde.ini",
                                "filter": "Filter02.Dat", "dosdevices": "DosDevices", "com2": "Com2",
                                "hilfe": "Kol_Th.Hlp"})

    def test_an_installation_in_lower_case_with_a_quoted_setting(self):
        self.durchlaufen(None, {"kunde": "kunde", "empfang": "empfang", "firmen": "firmen",
                                "ostra_empf": "ostra_empf.ini", "kunde.ini": "kunde.ini",
                                "kunde_text": '; vom Kunden\n[Seriell]\n comdaten = "|2|9600|n,8,1|" \n',
                                "filter": "filter02.dat", "dosdevices": "dosdevices", "com2": "com2",
                                "hilfe": "kol_2.hlp"})

    def test_a_program_directory_named_in_latin1(self):
        tmp = tempfile.TemporaryDirectory(prefix="ostra ")
        self.addCleanup(tmp.cleanup)
        verzeichnis = Path(os.fsdecode(os.fsencode(tmp.name) + b"/Gr\xe4fe"))
        self.durchlaufen(verzeichnis, {"kunde": "kunde", "empfang": "empfang", "firmen": "firmen",
                                       "ostra_empf": "ostra_empf.ini", "kunde.ini": "kunde.ini",
                                       "filter": "filter02.dat", "dosdevices": "dosdevices", "com2": "com2",
                                       "hilfe": "kol_2.hlp"})


class Latin1(pruefstand.Szenario):
    """A program directory named in Latin-1 holds its link unattended: the open, the watch of
    the open link and the device watch all use the directory's bytes. The adapter is missing at
    the start and plugged in a little later; it is picked up when its name appears, greeted
    once, and then held: no second ACK, no sign-off, no loss."""

    def test_a_latin1_program_directory_picks_up_a_late_device_and_holds_the_link(self):
        tmp = tempfile.TemporaryDirectory(prefix="ostra ")
        self.addCleanup(tmp.cleanup)
        verzeichnis = Path(os.fsdecode(os.fsencode(tmp.name) + b"/Gr\xe4fe"))
        modul = pruefstand.Modul(self.bau, verzeichnis=verzeichnis, ostra_empf=OSTRA_EMPF)
        self.addCleanup(modul.aufraeumen)
        anlage = self.neue_anlage(modul, ohne_geraet=True)
        modul.starten(self.anzeige)
        modul.fenster()
        modul.warte_auf_log(rb"Schnittstelle NICHT ge\xf6ffnet", 0, 10)
        # After the first blind retry (2 s) the next one is 4 s away: an ACK sooner than that
        # comes from the watch of the Latin-1 dosdevices/.
        time.sleep(2.5)
        ab = anlage.stand()
        i = anlage.anschliessen()
        j, _ = anlage.warte_auf(r"\bACK\b", 5, ab=ab)
        self.assertLess(anlage.zeit(j) - anlage.zeit(i), 2.0, "picked up when the name appears")
        ab_log = modul.debuglog_ende()
        time.sleep(10)
        self.assertTrue(modul.laeuft())
        self.assertEqual(anlage.anzahl(r"\bACK\b"), 1, anlage.texte())
        self.assertEqual(anlage.anzahl(r"\bSI\b"), 0, anlage.texte())
        self.assertNotIn(b"Verbindung verloren", modul.debuglog()[ab_log:])
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        anlage.warte_auf(r"\bSI\b", 5)


class Geraete(pruefstand.Szenario):
    """dosdevices/com1 planted as a link to something that is no serial line: the module does
    not open it, shows why (in the debug log, as in the tool tips), raises no box, and the
    target stays as it was."""

    def test_what_is_no_terminal_is_refused_with_its_reason(self):
        ziele = [("datei", "gew\u00f6hnliche Datei"), ("fifo", "FIFO")]
        if Path("/dev/loop0").exists():
            ziele.append(("/dev/loop0", "Blockger\u00e4t 7:0"))
        for ziel, art in ziele:
            with self.subTest(ziel=ziel):
                modul = self.neues_modul(OSTRA_EMPF)
                modul.datei("kunde/kunde.ini").write_bytes(pruefstand.crlf(KUNDE))
                if ziel == "datei":
                    pfad = modul.verzeichnis / "ziel.txt"
                    pfad.write_bytes(b"bleibt\n")
                elif ziel == "fifo":
                    pfad = modul.verzeichnis / "ziel.fifo"
                    os.mkfifo(pfad)
                else:
                    pfad = Path(ziel)
                (modul.verzeichnis / "dosdevices").mkdir()
                (modul.verzeichnis / "dosdevices" / "com2").symlink_to(pfad)
                modul.starten(self.anzeige)
                modul.fenster()
                log = modul.datei("kunde/empfang/debug.geb")
                grund = ("keine serielle Schnittstelle (" + art).encode("cp1252")
                frist = time.monotonic() + 10
                while not (log.exists() and grund in log.read_bytes()):
                    self.assertLess(time.monotonic(), frist, f"no reason for {ziel} in the log: "
                                    f"{log.read_bytes() if log.exists() else None}")
                    time.sleep(0.1)
                self.assertIn(b"Schnittstelle NICHT ge\xf6ffnet -> |2|9600|n,8,1|", log.read_bytes())
                r = modul.xdotool("search", "--onlyvisible", "--name", "^Sicherheitshinweis$", pruefen=False)
                self.assertEqual(r.stdout.split(), [], "no box: the device was never opened")
                if ziel == "datei":
                    self.assertEqual(pfad.read_bytes(), b"bleibt\n")
                modul.signal(signal.SIGTERM)
                self.assertEqual(modul.warte_ende(10), 0)


if __name__ == "__main__":
    pruefstand.testlauf()
