"""The module on a desktop with a window manager (openbox under Xvfb): the window stands
where it was left, by its frame, over restarts; a minimised start is iconic; a stored position
out of reach is pulled onto the screen for the run and stays stored."""

import sys
import time
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
import pruefstand  # noqa: E402

BREITE, HOEHE = 1280, 1024  # the bench's screen
TWIPS = 15


def einstellungen(x=None, y=None, weiteres=""):
    """ETX mode, so that the open sends an ACK to wait for."""
    text = "[OPTIONEN]\nEndzeichen=3\n"
    if x is not None:
        text += f"[ANZEIGE]\nStartX={x}\nStartY={y}\n{weiteres}"
    return text


class Schreibtisch(pruefstand.Schreibtisch):
    def lauf(self, modul, sichtbar=True):
        """Starts the module on its link; returns its window once the window manager has
        framed it and the frame has stood still for a second. The module moves and fits the
        window again once it learns of the frame (it looks every 20 ms); on a loaded machine it
        may not have looked yet a few tenths of a second after the window manager framed it,
        and the window then still stands where and as wide as it was shown."""
        anlage = pruefstand.Telefonanlage(modul.verzeichnis, self.bau)
        self.addCleanup(anlage.ende)
        self.anlage = anlage
        modul.starten(self.anzeige)
        anlage.warte_auf(r"\bACK\b", 15)
        fenster = modul.fenster(sichtbar=sichtbar)
        letzte = [None]

        def ruhig():
            lage = pruefstand.fensterlage(self.anzeige, fenster)
            gerahmt = lage["rahmen"] != lage["innen"]
            stand = lage["rahmen"] == letzte[0]
            letzte[0] = lage["rahmen"]
            if gerahmt and stand:
                return lage
            time.sleep(1.0)
            return None

        return fenster, pruefstand.warte_bis(ruhig, 30, "the window framed and standing still")

    def beenden(self, modul, fenster):
        """The exit button (it has the focus), then Yes to the question."""
        modul.taste(fenster, "space")
        frage = modul.fenster("Sicherheitsabfrage")
        modul.taste(frage, "shift+Tab", "space")
        self.assertEqual(modul.warte_ende(10), 0)
        modul.ende()

    def gespeichert(self, modul):
        ini = modul.datei("kunde/ostra_empf.ini").read_bytes().decode("cp1252")
        werte = {}
        for zeile in ini.splitlines():
            schluessel, _, wert = zeile.partition("=")
            if schluessel in ("StartX", "StartY"):
                werte[schluessel] = int(wert)
        return werte.get("StartX"), werte.get("StartY")

    def test_the_frame_stands_where_it_was_left_over_restarts(self):
        modul = self.neues_modul(einstellungen(3000, 4500))
        fenster, lage = self.lauf(modul)
        self.assertEqual(lage["rahmen"][:2], (200, 300), lage)
        self.assertGreater(lage["innen"][1], lage["rahmen"][1], "the title bar is above the inner area")
        # The picture of the framed window, beside the ones the window tests render.
        bilder = Path(self.bau) / "bilder"
        bilder.mkdir(exist_ok=True)
        self.anzeige.bildschirmfoto(bilder / "frm1_openbox.png")
        self.beenden(modul, fenster)
        self.assertEqual(self.gespeichert(modul), (3000, 4500))

        # Moved by a person: the frame's new place is kept, and found again at every start.
        fenster, lage = self.lauf(modul)
        pruefstand.fenster_verschieben(self.anzeige, fenster, 420, 250)
        pruefstand.warte_bis(lambda: pruefstand.fensterlage(self.anzeige, fenster)["rahmen"][:2] == (420, 250), 5,
                             "the window moved")
        self.beenden(modul, fenster)
        self.assertEqual(self.gespeichert(modul), (420 * TWIPS, 250 * TWIPS))
        for lauf in range(3):
            fenster, lage = self.lauf(modul)
            self.assertEqual(lage["rahmen"][:2], (420, 250), f"start {lauf + 1}: {lage}")
            self.beenden(modul, fenster)
            self.assertEqual(self.gespeichert(modul), (420 * TWIPS, 250 * TWIPS), f"start {lauf + 1}")

    def test_a_minimised_start_is_iconic(self):
        modul = self.neues_modul(einstellungen(3000, 4500, "Minimiert=-1\n"))
        fenster, _ = self.lauf(modul, sichtbar=False)
        lage = pruefstand.warte_bis(
            lambda: (lambda l: l if l["wm_state"] == 3 else None)(pruefstand.fensterlage(self.anzeige, fenster)), 5,
            "WM_STATE Iconic")
        self.assertIn("_NET_WM_STATE_HIDDEN", lage["net_wm_state"])
        time.sleep(0.5)  # and it stays so
        self.assertEqual(pruefstand.fensterlage(self.anzeige, fenster)["wm_state"], 3)

    def test_a_position_out_of_reach_is_pulled_onto_the_screen_and_stays_stored(self):
        faelle = [
            ("no settings: the default position", None, None, (10, 10)),
            ("above and left of the screen", -3000, -6000, (-3000, -6000)),
            ("title bar just above the screen", 1500, -150, (1500, -150)),
            ("on a monitor right of this one, not attached", 30000, 4500, (30000, 4500)),
            ("below the screen", 1500, 90000, (1500, 90000)),
        ]
        for was, x, y, gespeichert in faelle:
            with self.subTest(was):
                modul = self.neues_modul(einstellungen(x, y))
                fenster, lage = self.lauf(modul)
                rx, ry, rb, rh = lage["rahmen"]
                ix, iy, _, _ = lage["innen"]
                # The whole frame, title bar and its boxes included, is on the screen.
                self.assertGreaterEqual(rx, 0, lage)
                self.assertGreaterEqual(ry, 0, lage)
                self.assertLessEqual(rx + rb, BREITE, lage)
                self.assertLessEqual(ry + rh, HOEHE, lage)
                self.assertGreater(iy, ry, lage)
                self.beenden(modul, fenster)
                self.assertEqual(self.gespeichert(modul), gespeichert)


    def test_with_values_as_long_as_allowed_the_frame_stays_inside_the_screen(self):
        """A ComDaten of 254 characters, at the default position, near the left edge and at
        a position far off the screen: the frame, title bar and borders included, lies within
        the screen (the Parameter line is cut with "…"), and stays stored as it was."""
        lang = "|1|9600|n,8,1" + "x" * (254 - 13) + "|"
        faelle = [("the default position", None, None, (10, 10)),
                  ("20 px from the left edge", 300, 4500, (300, 4500)),
                  ("far below and right of the screen", 30000, 90000, (30000, 90000))]
        for was, x, y, gespeichert in faelle:
            with self.subTest(was):
                modul = self.neues_modul(einstellungen(x, y))
                modul.datei("kunde/kunde.ini").write_bytes(pruefstand.crlf(f"[SERIELL]\nComDaten={lang}\n"))
                # The link's device is the companion's COM1, whatever the rest of the field says.
                fenster, lage = self.lauf(modul)
                rx, ry, rb, rh = lage["rahmen"]
                self.assertGreaterEqual(rx, 0, lage)
                self.assertGreaterEqual(ry, 0, lage)
                self.assertLessEqual(rx + rb, BREITE, lage)
                self.assertLessEqual(ry + rh, HOEHE, lage)
                self.assertGreater(rb, BREITE * 3 // 4, f"the long value widens the window: {lage}")
                if x == 300:
                    self.assertEqual((rx, ry), (20, 300), "a reachable position stays as it is")
                    bilder = Path(self.bau) / "bilder"
                    bilder.mkdir(exist_ok=True)
                    self.anzeige.bildschirmfoto(bilder / "frm1_lang_openbox.png")
                self.beenden(modul, fenster)
                self.assertEqual(self.gespeichert(modul), gespeichert)

    def test_enter_presses_the_focused_button_and_the_question_keeps_its_keys(self):
        """Enter and the keypad's Enter on the focused exit button ask the exit question, as
        Space does; Enter there answers with its default, No, and the link stays."""
        modul = self.neues_modul(einstellungen(3000, 4500))
        fenster, _ = self.lauf(modul)

        def frage_offen():
            r = modul.xdotool("search", "--onlyvisible", "--name", "^Sicherheitsabfrage$", pruefen=False)
            return bool(r.stdout.split())

        for taste in ("KP_Enter", "Return"):
            with self.subTest(taste):
                modul.taste(fenster, taste)
                frage = modul.fenster("Sicherheitsabfrage", sekunden=5)
                modul.taste(frage, "Return")
                pruefstand.warte_bis(lambda: not frage_offen(), 5, "the question answered")
                time.sleep(0.3)
                self.assertTrue(modul.laeuft(), "No keeps the module running")
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 0, "the link stays")
        self.beenden(modul, fenster)

    def test_the_reset_shows_reset_at_once(self):
        """The Reset holds the window for its waits; its status line is painted before them,
        not only when it lets the pending events run half a second later."""
        modul = self.neues_modul(einstellungen(3000, 4500))
        fenster, lage = self.lauf(modul)
        breite = lage["innen"][2]
        oben = 120 * breite * 4  # the status line's band at the top (32 bits a pixel)
        modul.taste(fenster, "Tab", "Tab", "Tab")  # Beenden, Hilfe, ACK, Reset
        time.sleep(0.5)
        vorher = pruefstand.fensterbild(self.anzeige, fenster)[:oben]
        modul.xdotool("key", "space")
        time.sleep(0.15)
        gleich = pruefstand.fensterbild(self.anzeige, fenster)[:oben]
        # Compared as a truth, not as bytes: a failure must not print a megabyte of pixels.
        self.assertTrue(gleich != vorher, "the status line did not change within 150 ms of the click")
        time.sleep(2)
        self.assertTrue(pruefstand.fensterbild(self.anzeige, fenster)[:oben] == vorher, "back to the open link")
        modul.taste(fenster, "shift+Tab", "shift+Tab", "shift+Tab")  # back to Beenden
        self.beenden(modul, fenster)

if __name__ == "__main__":
    pruefstand.testlauf()
