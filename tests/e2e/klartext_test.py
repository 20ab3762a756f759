"""Markup in a setting on a desktop with a window manager (openbox under Xvfb): a member of
the shared group writes `ComDaten=|1|9600<img src=...>|n,8,1|`. The module of another user
starts as always (the ACK goes out), shows the characters in its labels, panels, message
line, debug window and tool tips, and opens nothing the markup names: neither a FIFO (which
would hang it in the open before the ACK) nor /dev/zero (which would fill its memory; the
module runs under a memory limit here, so that a fault cannot eat the machine)."""

import os
import sys
import tempfile
import threading
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402

OSTRA_EMPF = "[ANZEIGE]\nDebug=-1\n[OPTIONEN]\nEndzeichen=3\n"
GRENZE = 2 << 30  # memory for the module (pruefstand.Modul.starten); it needs about a third


class Fifofalle:
    """A FIFO that notices a reader: opening it for writing without blocking succeeds only
    while someone has it open for reading; then it is closed at once, so the reader gets its
    end of file and a fault is counted instead of hanging the module."""

    def __init__(self):
        self._ordner = tempfile.TemporaryDirectory(prefix="ostra-falle-")
        self.ordner = self._ordner.name
        self.pfad = os.path.join(self.ordner, "f")
        os.mkfifo(self.pfad, 0o600)
        self.geoeffnet = 0
        self._ende = threading.Event()
        self._faden = threading.Thread(target=self._wachen, daemon=True)
        self._faden.start()

    def _wachen(self):
        while not self._ende.is_set():
            try:
                fd = os.open(self.pfad, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.0005)
                continue
            self.geoeffnet += 1
            os.close(fd)

    def ende(self):
        self._ende.set()
        self._faden.join(5)
        self._ordner.cleanup()


def tipp_sichtbar(anzeige):
    """Whether a tool tip window is mapped on the display (_NET_WM_WINDOW_TYPE_TOOLTIP)."""
    from Xlib import X, error
    d = pruefstand.x_verbindung(anzeige)
    try:
        art = d.intern_atom("_NET_WM_WINDOW_TYPE")
        tipp = d.intern_atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        for fenster in d.screen().root.query_tree().children:
            try:
                if fenster.get_attributes().map_state != X.IsViewable:
                    continue
                wert = fenster.get_full_property(art, X.AnyPropertyType)
            except error.BadWindow:  # gone since the list was made
                continue
            if wert and tipp in wert.value:
                return True
        return False
    finally:
        d.close()


class Klartext(pruefstand.Schreibtisch):
    def lauf(self, quelle, speichergrenze=None, ordner=None):
        """The module with `<img src=quelle>` in its line definition, on its link to the
        companion; its window once the ACK went out. With `ordner`, the markup is in the
        path com1 leads through as well: ordner/<img src=quelle> is a link to the
        companion's terminal, which the Parameter line's tip names."""
        kunde = f"[SERIELL]\nComDaten=|1|9600<img src={quelle}>|n,8,1|\n"
        modul = pruefstand.Modul(self.bau, ostra_empf=OSTRA_EMPF, kunde=kunde)
        self.addCleanup(modul.aufraeumen)
        anlage = self.neue_anlage(modul)
        if ordner:
            com1 = modul.datei("dosdevices/com1")
            umweg = f"{ordner}/<img src={quelle}>"
            os.makedirs(os.path.dirname(umweg), exist_ok=True)
            os.symlink(os.readlink(com1), umweg)
            os.symlink(umweg, f"{com1}.neu")
            os.replace(f"{com1}.neu", com1)
        modul.starten(self.anzeige, speichergrenze=speichergrenze)
        anlage.warte_auf(r"\bACK\b", 15)
        fenster = modul.fenster()
        return modul, fenster

    def ueberfahren(self, modul, fenster):
        """The pointer rests on the window row by row, as a person looking for tips would;
        gives how many of the places showed a tip."""
        x, y, breite, hoehe = pruefstand.fensterlage(self.anzeige, fenster)["innen"]
        gezeigt = 0
        for zeile in range(y + 8, y + hoehe - 4, 18):
            for spalte in (x + breite // 5, x + breite // 2, x + 4 * breite // 5):
                modul.xdotool("mousemove", str(spalte), str(zeile))
                # Qt wakes a tip after 700 ms of rest, the next one at once while one shows.
                frist = time.monotonic() + (1.0 if gezeigt == 0 else 0.15)
                while time.monotonic() < frist:
                    if tipp_sichtbar(self.anzeige):
                        gezeigt += 1
                        break
                    time.sleep(0.05)
        modul.xdotool("mousemove", "0", "0")
        return gezeigt

    def tray_tipp(self, modul, bereich):
        """The pointer rests on the module's icon in the notification area; whether a tip
        showed."""
        from Xlib import display
        (symbol,) = pruefstand.warte_bis(lambda: bereich.symbole() or None, 10, "the icon in the tray")
        d = display.Display(self.anzeige.name)
        try:
            w = d.create_resource_object("window", symbol)
            g = w.get_geometry()
            ort = d.screen().root.translate_coords(w, g.width // 2, g.height // 2)
        finally:
            d.close()
        modul.xdotool("mousemove", str(ort.x), str(ort.y))
        frist = time.monotonic() + 3
        while time.monotonic() < frist and not tipp_sichtbar(self.anzeige):
            time.sleep(0.05)
        gezeigt = tipp_sichtbar(self.anzeige)
        modul.xdotool("mousemove", "0", "0")
        return gezeigt

    def test_markup_naming_a_fifo_neither_hangs_the_start_nor_opens_it(self):
        falle = Fifofalle()
        self.addCleanup(falle.ende)
        # A notification area (XEmbed), whose tips Qt shows itself: the tray tip carries the
        # line that was not taken.
        bereich = pruefstand.Infobereich(self.anzeige)
        self.addCleanup(bereich.ende)
        modul, fenster = self.lauf(falle.pfad, ordner=falle.ordner)
        bilder = Path(self.bau) / "bilder"
        bilder.mkdir(exist_ok=True)
        self.anzeige.bildschirmfoto(bilder / "klartext_openbox.png")
        tipps = self.ueberfahren(modul, fenster)
        self.assertGreater(tipps, 0, "no tool tip showed anywhere on the window")
        self.assertTrue(self.tray_tipp(modul, bereich), "the tray icon showed no tip")
        self.assertTrue(modul.laeuft())
        # The debug window lists the line that was not taken, with the markup as characters.
        modul.warte_auf_log(rb"9600<img src=" + falle.pfad.encode() + rb">")
        self.assertEqual(falle.geoeffnet, 0, "the module opened the FIFO its settings name")

    def test_markup_naming_dev_zero_leaves_the_memory_as_it_is(self):
        modul, fenster = self.lauf("/dev/zero", speichergrenze=GRENZE)
        self.ueberfahren(modul, fenster)
        self.assertTrue(modul.laeuft(), "the module ended (out of memory?)")
        (pid,) = modul.modul_pids()
        spitze = pruefstand.status_werte(pid, "VmHWM")["VmHWM"] // 1024
        self.assertLess(spitze, 256 * 1024, f"peak resident memory {spitze} kB")


if __name__ == "__main__":
    pruefstand.testlauf()
