"""The tray icon on a desktop: a notification area that comes after the module (the
autostart race, a panel restart) gets the icon, and it goes with the module; a desktop with
the D-Bus StatusNotifier tray gets it through the watcher."""

import json
import sys
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
import pruefstand  # noqa: E402

EINSTELLUNGEN = "[ANZEIGE]\nStartX=3000\nStartY=4500\n[OPTIONEN]\nEndzeichen=3\n"
TIPP = "Ostra Empfang für Kolmar"


class Attrappe(pruefstand.Helfer):
    def __init__(self, bus):
        super().__init__([sys.executable, str(HIER / "statusnotifier_attrappe.py"), "--bus", bus],
                         bereit=r'"bereit"', sekunden=10)

    def ereignis(self, art, sekunden):
        _, zeile = self.warte_auf(f'"ereignis": "{art}"', sekunden)
        return json.loads(zeile)


class Infobereich(pruefstand.Schreibtisch):
    def beenden(self, modul):
        modul.taste(self.fenster, "space")
        frage = modul.fenster("Sicherheitsabfrage")
        modul.taste(frage, "shift+Tab", "space")
        self.assertEqual(modul.warte_ende(10), 0)

    def symbole(self, bereich, anzahl, sekunden=10):
        return pruefstand.warte_bis(lambda: (lambda s: s if len(s) == anzahl else None)(bereich.symbole()) or
                                    (anzahl == 0 and not bereich.symbole()), sekunden,
                                    f"{anzahl} icon(s) in the notification area")

    def test_a_notification_area_that_comes_later_gets_the_icon_and_loses_it_with_the_module(self):
        modul = self.starten(EINSTELLUNGEN)
        bereich = pruefstand.Infobereich(self.anzeige)
        self.addCleanup(bereich.ende)
        self.symbole(bereich, 1)

        # The panel is restarted: the new one gets the icon again.
        bereich.ende()
        bereich = pruefstand.Infobereich(self.anzeige)
        self.addCleanup(bereich.ende)
        self.symbole(bereich, 1)

        self.beenden(modul)
        self.symbole(bereich, 0)

    def test_a_status_notifier_tray_gets_the_icon_with_its_tip(self):
        bus = pruefstand.Sitzungsbus()
        self.addCleanup(bus.ende)
        attrappe = Attrappe(bus.adresse)
        self.addCleanup(attrappe.ende)
        self.modul = self.neues_modul(EINSTELLUNGEN)
        self.anlage = self.neue_anlage(self.modul)
        self.modul.starten(self.anzeige, sitzungsbus=bus.adresse)
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.fenster = self.modul.fenster()
        eintrag = attrappe.ereignis("registriert", 15)
        # The fixed tip, then the link's status on a line of its own.
        self.assertEqual(eintrag["tipp"].split("\n")[0], TIPP)
        self.beenden(self.modul)
        attrappe.ereignis("weg", 10)

    def test_a_status_notifier_watcher_that_comes_later_or_comes_back_gets_the_icon(self):
        """The panel starts after the module (the autostart race), and is restarted: each
        watcher that takes the name on the session bus gets the icon registered. Meanwhile
        the XEmbed area has it; never both at once."""
        bus = pruefstand.Sitzungsbus()
        self.addCleanup(bus.ende)
        bereich = pruefstand.Infobereich(self.anzeige)
        self.addCleanup(bereich.ende)
        self.modul = self.neues_modul(EINSTELLUNGEN)
        self.anlage = self.neue_anlage(self.modul)
        self.modul.starten(self.anzeige, sitzungsbus=bus.adresse)
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.fenster = self.modul.fenster()
        self.symbole(bereich, 1)
        for runde in ("comes later", "comes back"):
            with self.subTest(runde):
                attrappe = Attrappe(bus.adresse)
                self.addCleanup(attrappe.ende)
                eintrag = attrappe.ereignis("registriert", 15)
                self.assertEqual(eintrag["tipp"].split("\n")[0], TIPP)
                self.symbole(bereich, 0)
                if runde == "comes later":
                    # The panel goes: the XEmbed area has the icon again.
                    attrappe.ende()
                    self.symbole(bereich, 1)
        self.beenden(self.modul)
        attrappe.ereignis("weg", 10)

if __name__ == "__main__":
    pruefstand.testlauf()
