"""The logout on a desktop that asks through the portal's logout monitor (a native Wayland
session without X11 session management): the module warns as it does for the session's
query, holds the logout while it asks, and answers the portal; where the session manager and
the portal both ask at one logout, it warns once."""

import json
import re
import sys
import tempfile
import time
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
sys.path.insert(0, str(HIER))
import pruefstand  # noqa: E402
from sitzung_test import FRAGE, WARNUNG, Sitzungsverwaltung  # noqa: E402

EINSTELLUNGEN = "[ANZEIGE]\nStartX=1500\nStartY=1500\n[OPTIONEN]\nEndzeichen=3\n"


class Portal(pruefstand.Helfer):
    def __init__(self, bus):
        super().__init__([sys.executable, str(HIER / "portal_attrappe.py"), "--bus", bus], bereit=r'"bereit"',
                         sekunden=10)

    def ereignis(self, art, sekunden, ab=0):
        index, zeile = self.warte_auf(f'"ereignis": "{art}"', sekunden, ab)
        return index, json.loads(zeile)


class Abmeldung(pruefstand.Szenario):
    def starten(self, umgebung=None):
        self.bus = pruefstand.Sitzungsbus()
        self.addCleanup(self.bus.ende)
        self.portal = Portal(self.bus.adresse)
        self.addCleanup(self.portal.ende)
        self.modul = self.neues_modul(EINSTELLUNGEN)
        self.anlage = self.neue_anlage(self.modul)
        self.modul.starten(self.anzeige, umgebung=umgebung, sitzungsbus=self.bus.adresse)
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.fenster = self.modul.fenster()
        _, self.monitor = self.portal.ereignis("monitor", 10)

    def kaesten(self, titel):
        r = self.modul.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(titel) + "$", pruefen=False)
        return r.stdout.split()

    def warnung_und_frage(self, ja):
        kasten = self.modul.fenster(WARNUNG)
        self.modul.taste(kasten, "Return")
        frage = self.modul.fenster(FRAGE)
        self.modul.taste(frage, *(["shift+Tab", "space"] if ja else ["Return"]))

    def test_the_portals_query_warns_holds_the_logout_and_is_answered(self):
        self.starten()
        ab = self.portal.stand()
        self.portal.befehl("abmelden")
        _, antwort = self.portal.ereignis("antwort", 10, ab)
        self.assertEqual(antwort["sitzung"], self.monitor["sitzung"])
        _, sperre = self.portal.ereignis("sperre", 10, ab)
        self.assertEqual(sperre["flags"], 1, "the logout is what is held")
        self.warnung_und_frage(ja=False)
        _, frei = self.portal.ereignis("freigegeben", 10, ab)
        self.assertEqual(frei["anfrage"], sperre["anfrage"])
        time.sleep(0.3)
        self.assertTrue(self.modul.laeuft())

        # Called off, then a new logout: it warns again, and Yes ends the module, signed off.
        self.portal.befehl("laufend")
        ab = self.portal.stand()
        self.portal.befehl("abmelden")
        self.portal.ereignis("antwort", 10, ab)
        self.warnung_und_frage(ja=True)
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)

    def test_session_manager_and_portal_at_one_logout_warn_once(self):
        ice = tempfile.TemporaryDirectory(prefix="ostra-ice-")
        self.addCleanup(ice.cleanup)
        sitzung = Sitzungsverwaltung(self.bau, Path(ice.name) / "iceauthority")
        self.addCleanup(sitzung.ende)
        self.starten({"SESSION_MANAGER": sitzung.adresse, "ICEAUTHORITY": str(Path(ice.name) / "iceauthority")})
        sitzung.warte_auf(r"^GESICHERT ", 10)

        ab = sitzung.herunterfahren()
        self.warnung_und_frage(ja=False)
        sitzung.warte_auf(r"^FERTIG ", 10, ab)
        ab_portal = self.portal.stand()
        self.portal.befehl("abmelden")
        self.portal.ereignis("antwort", 10, ab_portal)
        time.sleep(1.0)
        self.assertEqual(self.kaesten(WARNUNG), [], "a second warning at the same logout")
        self.assertTrue(self.modul.laeuft())


if __name__ == "__main__":
    pruefstand.testlauf()
