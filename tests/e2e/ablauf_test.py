"""The module end to end, as a person uses it: the real binary in a program directory of its
own, under Xvfb, against the companion telephone system, driven with keys and the close box."""

import os
import signal
import sys
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402


OSTRA_EMPF = """; Einstellungen des Empfangsmoduls
[ANZEIGE]
StartX=1507
StartY=1000
Debug=-1

[OPTIONEN]
Endzeichen=3
; eigene Notiz
[FREMD]
Schluessel=bleibt
"""


class Ablauf(pruefstand.Szenario):
    def starten(self, ostra_empf=OSTRA_EMPF, umgebung=None):
        return super().starten(ostra_empf, umgebung)

    def log(self):
        return self.modul.datei("kunde/empfang/debug.geb").read_bytes()

    def schliessen_anfordern(self):
        """The close box, pressed once: one request has to bring the question."""
        self.modul.schliessen_anfordern(self.fenster)

    def frage_beantworten(self, ja):
        """The exit question: No is the default button; Shift+Tab reaches Yes."""
        frage = self.modul.fenster("Sicherheitsabfrage")
        self.modul.taste(frage, *(["shift+Tab", "space"] if ja else ["Return"]))

    def exit_knopf(self):
        # The exit button has the focus from the start.
        self.modul.taste(self.fenster, "space")

    def test_start_sends_one_ack_configures_the_line_and_logs(self):
        self.starten()
        time.sleep(0.5)
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)
        self.anlage.befehl("einstellungen")
        _, zeile = self.anlage.warte_auf(r"EINSTELLUNGEN", 5)
        for merkmal in ("speed=9600", "CSTOPB=0", "PARODD=0", "IXON=1", "IXOFF=1", "IXANY=0", "CLOCAL=1", "HUPCL=0",
                        "EXKLUSIV=1"):
            self.assertIn(merkmal, zeile.split())
        log = self.log()
        self.assertIn(b"  Schnittstelle Handle: ", log)
        self.assertIn(b"  Schnittstelle ge\xf6ffnet -> |1|9600|n,8,1|\r\n", log)

    def test_exit_no_keeps_the_link_and_yes_signs_off_and_saves_the_position(self):
        modul = self.starten()
        self.exit_knopf()
        self.frage_beantworten(ja=False)
        time.sleep(0.5)
        self.assertTrue(modul.laeuft())
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0)

        self.exit_knopf()
        self.frage_beantworten(ja=True)
        self.assertEqual(modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)
        ini = modul.datei("kunde/ostra_empf.ini").read_bytes().decode("cp1252")
        # In debug mode the window was placed 250 px from the top, and that is kept; nobody
        # moved it, so StartX keeps its stored number (not the 1500 of the pixel it stood on).
        # Only the values change, in place.
        erwartet = OSTRA_EMPF.replace("StartY=1000", "StartY=3750")
        self.assertEqual(ini.replace("\r\n", "\n"), erwartet)

    def test_close_box_no_refuses_and_yes_ends(self):
        modul = self.starten()
        self.schliessen_anfordern()
        self.frage_beantworten(ja=False)
        time.sleep(0.5)
        self.assertTrue(modul.laeuft())
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0)
        modul.fenster()  # still shown

        self.schliessen_anfordern()
        self.frage_beantworten(ja=True)
        self.assertEqual(modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)

    def test_sigterm_signs_off_and_ends_cleanly(self):
        modul = self.starten()
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)
        self.assertIn(b"StartY=", modul.datei("kunde/ostra_empf.ini").read_bytes())

    def test_second_instance_on_the_same_port_fails_and_leaves_the_first_alone(self):
        erstes = self.starten()
        zweites = self.neues_modul(OSTRA_EMPF)
        (zweites.verzeichnis / "dosdevices").mkdir()
        ziel = os.readlink(erstes.verzeichnis / "dosdevices" / "com1")
        (zweites.verzeichnis / "dosdevices" / "com1").symlink_to(ziel)
        zweites.starten(self.anzeige)
        zweites.warte_auf_log(rb"NICHT ge\xf6ffnet", 0, 10)  # the second instance's failed open
        zweites.signal(signal.SIGTERM)
        zweites.warte_ende(10)
        time.sleep(0.3)
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0, "the second instance must not sign off the first's link")
        self.assertTrue(erstes.laeuft())
        erstes.signal(signal.SIGTERM)
        erstes.warte_ende(10)
        self.anlage.warte_auf(r"\bSI\b", 5)


if __name__ == "__main__":
    pruefstand.testlauf()
