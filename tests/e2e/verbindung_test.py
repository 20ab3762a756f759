"""The real module holds its link unattended: the telephone system's adapter is pulled and
plugged in again, its name is pointed at another device, it is missing at start and comes
a little later, it comes and goes a hundred times in a minute; a definition the module does
not accept still gets XON/XOFF. Nobody presses a button."""

import os
import re
import sys
import time
from pathlib import Path

QUELLEN = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(QUELLEN / "tools"))
import pruefstand  # noqa: E402
from pruefstand import OSTRA_EMPF  # noqa: E402


VERLOREN = rb"Verbindung verloren -> [^\r\n]*"
GEOEFFNET = rb"Schnittstelle ge\xf6ffnet -> "


class Verbindung(pruefstand.Szenario):
    def modul(self, kunde=""):
        modul = pruefstand.Modul(self.bau, ostra_empf=OSTRA_EMPF, kunde=kunde)
        self.addCleanup(modul.aufraeumen)
        return modul

    def gestartet(self, modul, anlage):
        ab = anlage.stand()
        modul.starten(self.anzeige)
        anlage.warte_auf(r"\bACK\b", 15, ab=ab)
        modul.fenster()

    def deskriptoren(self, modul):
        """The module's open descriptors, by what they lead to; without the event descriptors
        of Qt's own thread pool, whose threads (up to one a processor) come and go as Qt
        draws."""
        (pid,) = modul.modul_pids()
        ziele = []
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                ziel = re.sub(r"\d+", "N", os.readlink(f"/proc/{pid}/fd/{fd}"))
            except OSError:
                continue
            if ziel != "anon_inode:[eventfd]":
                ziele.append(ziel)
        return sorted(ziele)

    def test_pulled_adapter_shows_at_once_and_comes_back_with_ack_when_plugged_in(self):
        modul = self.modul()
        anlage = self.neue_anlage(modul)
        self.gestartet(modul, anlage)
        ab = modul.debuglog_ende()
        i = anlage.trennen()
        getrennt = anlage.zeit(i)
        treffer, gesehen = modul.warte_auf_log(VERLOREN, ab, 5)
        # The kernel tells of the hang-up; no tick is waited for (the bench measures it finer).
        self.assertLess(gesehen - getrennt, 0.5, treffer.group(0))
        self.assertIn(b"aufgelegt", treffer.group(0))
        self.assertTrue(modul.laeuft())

        ab = anlage.stand()
        i = anlage.anschliessen()
        _, ack = anlage.warte_auf(r"\bACK\b", 5, ab=ab)
        modul.warte_auf_log(GEOEFFNET, treffer.end(), 5)
        self.assertEqual(anlage.anzahl(r"\bACK\b"), 2)
        self.assertEqual(anlage.anzahl(r"\bSI\b"), 0, "a lost link gets no sign-off")

    def test_name_pointed_at_another_device_is_noticed_and_that_device_gets_ack(self):
        modul = self.modul()
        anlage = self.neue_anlage(modul)
        self.gestartet(modul, anlage)
        ab_log = modul.debuglog_ende()
        ab = anlage.stand()
        i = anlage.anschliessen(umhaengen=True)
        treffer, _ = modul.warte_auf_log(VERLOREN, ab_log, 5)
        self.assertIn("anderen Ger\u00e4t".encode("cp1252"), treffer.group(0))
        j, _ = anlage.warte_auf(r"\bACK\b", 8, ab=ab)
        self.assertLess(anlage.zeit(j) - anlage.zeit(i), 6.0)
        anlage.befehl("einstellungen")
        _, zeile = anlage.warte_auf(r"EINSTELLUNGEN", 5, ab=j)
        self.assertIn("EXKLUSIV=1", zeile.split(), "the new device is the one held")

    def test_adapter_missing_at_start_is_picked_up_when_it_comes(self):
        modul = self.modul()
        anlage = self.neue_anlage(modul, ohne_geraet=True)
        modul.starten(self.anzeige)
        modul.fenster()
        modul.warte_auf_log(rb"Schnittstelle NICHT ge\xf6ffnet", 0, 10)
        time.sleep(8)  # a few retries, the wait now some seconds long
        ab = anlage.stand()
        i = anlage.anschliessen()
        j, _ = anlage.warte_auf(r"\bACK\b", 5, ab=ab)
        self.assertLess(anlage.zeit(j) - anlage.zeit(i), 2.0, "picked up when the name appears")
        self.assertEqual(anlage.anzahl(r"\bACK\b"), 1)

    def test_adapter_coming_and_going_a_hundred_times_costs_no_descriptor_and_no_ack_storm(self):
        modul = self.modul()
        anlage = self.neue_anlage(modul)
        self.gestartet(modul, anlage)
        time.sleep(1)
        vorher = self.deskriptoren(modul)
        anfang = anlage.stand()
        for _ in range(100):
            anlage.trennen()
            time.sleep(0.3)
            zuletzt = anlage.stand()
            anlage.anschliessen()
            time.sleep(0.3)
        self.assertTrue(modul.laeuft())
        acks = [anlage.zeit(i) for i, z in enumerate(anlage.seit(0))
                if anfang <= i < zuletzt and re.search(r"\bACK\b", z)]
        # A device that drops within a second of its open is opened again 2 s after the drop:
        # greeted every two seconds or so, never in a loop.
        self.assertGreaterEqual(len(acks), 8, acks)
        for a, b in zip(acks, acks[1:]):
            self.assertGreaterEqual(b - a, 1.5, acks)
        # Left plugged in, the link comes back.
        anlage.warte_auf(r"\bACK\b", 10, ab=zuletzt)
        time.sleep(1.5)
        nachher = self.deskriptoren(modul)
        # The device watch keeps one descriptor for the run, made at the first loss.
        if "anon_inode:inotify" in nachher and "anon_inode:inotify" not in vorher:
            nachher.remove("anon_inode:inotify")
        self.assertLessEqual(len(nachher), len(vorher), f"descriptors before: {vorher}, after: {nachher}")
        print(f"\n100 flaps in {anlage.zeit(anlage.stand() - 1) - anlage.zeit(anfang):.0f} s: "
              f"{len(acks)} ACKs, descriptors {len(vorher)} -> {len(nachher)}", file=sys.stderr)

    def test_definition_that_does_not_parse_still_gets_xon_xoff_both_ways_and_says_so(self):
        modul = self.modul(kunde="[SERIELL]\nComDaten=|1|9600|x,8,1|\n")
        anlage = self.neue_anlage(modul)
        self.gestartet(modul, anlage)
        anlage.befehl("einstellungen")
        _, zeile = anlage.warte_auf(r"EINSTELLUNGEN", 5)
        for merkmal in ("IXON=1", "IXOFF=1", "IXANY=0", "CLOCAL=1", "HUPCL=0", "speed=9600"):
            self.assertIn(merkmal, zeile.split())
        modul.warte_auf_log("Parameter nicht übernommen: 9600,x,8,1".encode("cp1252"), 0, 5)


if __name__ == "__main__":
    pruefstand.testlauf()
