"""The desktop session ends while the module runs: a session manager of the test's own
(ostra-sitzungsende) sends the module what a logout sends (a global shutdown save with
interaction allowed, then Die), through Qt's X11 session management, as on a desktop."""

import os
import re
import signal
import sys
import tempfile
import time
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
sys.path.insert(0, str(HIER))
import pruefstand  # noqa: E402


WARNUNG = "Kolmar Empfang - Sicherheitshinweis: Windows verlassen"
FRAGE = "Sicherheitsabfrage"

GRUNDEINSTELLUNG = """[ANZEIGE]
StartX=1500
StartY=1500

[OPTIONEN]
Endzeichen=3
"""


class Sitzungsverwaltung(pruefstand.Helfer):
    def __init__(self, bau, iceauthority):
        programm = Path(bau) / "tools" / "sitzungsende" / "ostra-sitzungsende"
        if not programm.exists():
            raise AssertionError(f"{programm} is not built (Debian packages libsm-dev and libice-dev)")
        super().__init__([str(programm)], bereit=r"^ADRESSE ", sekunden=5,
                         env=dict(os.environ, ICEAUTHORITY=str(iceauthority)))
        _, zeile = self.warte_auf(r"^ADRESSE ", 0)
        self.adresse = zeile.split(" ", 1)[1]

    def herunterfahren(self):
        """Asks as a logout does; the index of the first line that answers."""
        ab = self.stand()
        self.befehl("herunterfahren")
        return ab


class Sitzungsende(pruefstand.Szenario):
    def starten(self, ostra_empf):
        # The session manager comes first: the module must find it at start.
        self._ice = tempfile.TemporaryDirectory(prefix="ostra-ice-")
        self.addCleanup(self._ice.cleanup)
        ice = Path(self._ice.name) / "iceauthority"
        self.sitzung = Sitzungsverwaltung(self.bau, ice)
        self.addCleanup(self.sitzung.ende)
        super().starten(ostra_empf, {"SESSION_MANAGER": self.sitzung.adresse, "ICEAUTHORITY": str(ice)})
        # Registered, and the first save that every new client gets is behind it.
        self.sitzung.warte_auf(r"^GESICHERT ", 10)

    def ende_der_frage(self, ab):
        """Waits for the answer to a query: the session is never cancelled."""
        self.sitzung.warte_auf(r"^FERTIG ", 10, ab)
        antworten = self.sitzung.seit(ab)
        self.assertIn("FERTIG erfolg=1", antworten)
        self.assertNotIn("INTERAKTION_ENDE abbrechen=1", antworten)

    def kein_kasten(self):
        for titel in (WARNUNG, FRAGE):
            gefunden = self.modul.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(titel) + "$",
                                          pruefen=False)
            self.assertEqual(gefunden.stdout.strip(), "", f"a box {titel!r} is shown")

    def warnung_bestaetigen(self, ab):
        kasten = self.modul.fenster(WARNUNG)
        # The box comes only after the session manager allowed interaction.
        self.assertIn("ERLAUBT", self.sitzung.seit(ab))
        self.modul.taste(kasten, "Return")

    def frage_beantworten(self, ja):
        """No is the default button; Shift+Tab reaches Yes."""
        frage = self.modul.fenster(FRAGE)
        self.modul.taste(frage, *(["shift+Tab", "space"] if ja else ["Return"]))

    def senden_wert(self):
        ini = self.modul.datei("kunde/ostra_empf.ini").read_bytes().decode("cp1252")
        treffer = re.search(r"^Senden=(.*?)\r?$", ini, re.MULTILINE)
        return treffer.group(1) if treffer else ""

    def test_waiting_command_goes_out_once_then_the_next_query_warns_and_asks(self):
        self.starten(GRUNDEINSTELLUNG + "\n[BEFEHLE]\nSenden=|STATUS|\n")
        ab = self.sitzung.herunterfahren()
        self.ende_der_frage(ab)
        self.anlage.warte_auf(r' ZEILE "STATUS"$', 5)
        self.kein_kasten()
        self.assertEqual(self.senden_wert(), "")
        time.sleep(0.3)
        self.assertTrue(self.modul.laeuft())
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0)

        ab = self.sitzung.herunterfahren()
        self.warnung_bestaetigen(ab)
        self.frage_beantworten(ja=True)
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.ende_der_frage(ab)
        self.anlage.warte_auf(r"\bSI\b", 5)
        texte = self.anlage.texte()
        self.assertEqual(sum(1 for t in texte if t.endswith(' ZEILE "STATUS"')), 1, texte)
        self.assertEqual(sum(1 for t in texte if t.endswith(" SI")), 1, texte)
        self.assertEqual([t for t in texte if " BYTES" in t], [])

    def test_a_command_the_line_holds_back_stays_stored_for_the_next_query(self):
        self.starten(GRUNDEINSTELLUNG + "\n[BEFEHLE]\nSenden=|STATUS|\n")
        self.anlage.befehl("xoff")
        self.anlage.warte_auf(r"GESENDET XOFF", 5)
        ab = self.sitzung.herunterfahren()
        self.ende_der_frage(ab)
        self.kein_kasten()
        self.assertEqual(self.senden_wert(), "|STATUS|")

        self.anlage.befehl("xon")
        self.anlage.warte_auf(r"GESENDET XON", 5)
        ab = self.sitzung.herunterfahren()
        self.ende_der_frage(ab)
        self.anlage.warte_auf(r' ZEILE "STATUS"$', 5)
        self.assertEqual(self.senden_wert(), "")
        time.sleep(0.3)
        self.assertEqual(self.anlage.anzahl(r' ZEILE "STATUS"$'), 1, self.anlage.texte())
        self.assertTrue(self.modul.laeuft())

    def test_no_to_the_exit_question_keeps_the_link_until_the_session_says_die(self):
        self.starten(GRUNDEINSTELLUNG)
        ab = self.sitzung.herunterfahren()
        self.warnung_bestaetigen(ab)
        self.frage_beantworten(ja=False)
        self.ende_der_frage(ab)
        time.sleep(0.3)
        self.assertTrue(self.modul.laeuft())
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0)

        # The logout goes on: the session is over, and the module signs off without asking.
        self.sitzung.befehl("sterben")
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)

    def test_the_system_ending_the_module_while_the_warning_waits_asks_nothing_more(self):
        self.starten(GRUNDEINSTELLUNG)
        ab = self.sitzung.herunterfahren()
        self.modul.fenster(WARNUNG)
        self.modul.signal(signal.SIGTERM)
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.ende_der_frage(ab)
        self.anlage.warte_auf(r"\bSI\b", 5)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)

    def test_with_the_warning_off_a_query_signs_off_quietly(self):
        self.starten("[OPTIONEN]\nEndzeichen=3\n[BEENDEN]\nNoWarn=-1\n")
        ab = self.sitzung.herunterfahren()
        self.ende_der_frage(ab)
        self.anlage.warte_auf(r"\bSI\b", 5)
        self.kein_kasten()
        self.assertIn(b"StartX=", self.modul.datei("kunde/ostra_empf.ini").read_bytes())

        self.sitzung.befehl("sterben")
        self.assertEqual(self.modul.warte_ende(10), 0)
        time.sleep(0.3)
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)

    def test_a_quiet_sign_off_that_no_end_follows_brings_the_link_back_after_a_minute(self):
        self.starten("[OPTIONEN]\nEndzeichen=3\n[BEENDEN]\nNoWarn=-1\n")
        ab = self.sitzung.herunterfahren()
        self.ende_der_frage(ab)
        i, _ = self.anlage.warte_auf(r"\bSI\b", 5)
        self.kein_kasten()
        # The session is cancelled: no Die comes. Within the minute the link stays down.
        time.sleep(50)
        self.assertEqual(self.anlage.anzahl(r"\bACK\b"), 1)
        j, _ = self.anlage.warte_auf(r"\bACK\b", 20, ab=i)
        self.assertGreaterEqual(self.anlage.zeit(j) - self.anlage.zeit(i), 59)
        self.assertTrue(self.modul.laeuft())
        self.kein_kasten()


if __name__ == "__main__":
    pruefstand.testlauf()
