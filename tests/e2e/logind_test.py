"""The system shuts down while the module runs: logind (a stand-in, logind_attrappe.py, on a
bus of the test's own that the module takes for the system bus) holds the shutdown back for
the module's delay lock and announces it with PrepareForShutdown."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
sys.path.insert(0, str(HIER))
import pruefstand  # noqa: E402
import sitzung_test  # noqa: E402


OSTRA_EMPF = """[ANZEIGE]
Debug=-1

[OPTIONEN]
Endzeichen=3
"""

BUS_KONFIGURATION = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={verzeichnis}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Bus:
    """A dbus-daemon of the test's own."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="ostra-bus-")  # no blank: D-Bus addresses would need it escaped
        konfiguration = Path(self._tmp.name) / "bus.conf"
        konfiguration.write_text(BUS_KONFIGURATION.format(verzeichnis=self._tmp.name))
        self.prozess = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={konfiguration}", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.adresse = self.prozess.stdout.readline().strip()
        if not self.adresse:
            raise RuntimeError("dbus-daemon did not start")

    def ende(self):
        self.prozess.terminate()
        self.prozess.wait(5)
        self.prozess.stdout.close()
        self._tmp.cleanup()


class Logind(pruefstand.Helfer):
    def __init__(self, bus):
        super().__init__(["/usr/bin/python3", str(HIER / "logind_attrappe.py"), "--bus", bus.adresse],
                         bereit=r'"ereignis": "bereit"')

    def ereignisse(self, art):
        return [e for e in map(json.loads, self.seit(0)) if e["ereignis"] == art]

    def warte_auf_ereignis(self, art, sekunden):
        _, zeile = self.warte_auf(rf'"ereignis": "{art}"', sekunden)
        return json.loads(zeile)


class Herunterfahren(pruefstand.Szenario):
    def starten(self, ostra_empf, systembus, umgebung=None):
        super().starten(ostra_empf, {"DBUS_SYSTEM_BUS_ADDRESS": systembus, **(umgebung or {})})
        self.anlage.geraet = self.anlage.texte()[0].split()[2]  # BEREIT <slave> <link>

    def logind(self):
        bus = Bus()
        self.addCleanup(bus.ende)
        logind = Logind(bus)
        self.addCleanup(logind.ende)
        return bus, logind

    def log(self):
        return self.modul.datei("kunde/empfang/debug.geb").read_bytes().decode("cp1252")

    def test_a_delay_lock_is_held_until_the_link_is_signed_off(self):
        bus, logind = self.logind()
        self.starten(OSTRA_EMPF + "\n[BEFEHLE]\nSenden=|STATUS|\n", bus.adresse)

        sperre = logind.warte_auf_ereignis("sperre", 10)
        self.assertEqual((sperre["what"], sperre["mode"]), ("shutdown", "delay"))
        self.assertTrue(sperre["who"])
        self.assertIn("Gebührendatensätze verloren", sperre["why"])
        time.sleep(0.5)
        self.assertEqual(len(logind.ereignisse("sperre")), 1)
        self.assertEqual(logind.ereignisse("freigegeben"), [], "the lock must be held while the module runs")
        self.assertNotIn("Systembus", self.log())

        logind.befehl("herunterfahren")
        self.assertEqual(self.modul.warte_ende(10), 0)
        i_befehl, _ = self.anlage.warte_auf(r' ZEILE "STATUS"$', 5)
        i_si, _ = self.anlage.warte_auf(r" SI$", 5)
        self.assertLess(i_befehl, i_si, "the waiting command goes out before the sign-off")
        freigabe = logind.warte_auf_ereignis("freigegeben", 5)
        self.assertEqual(freigabe["nummer"], sperre["nummer"])
        # The lock goes only once the link is signed off and the port closed.
        self.assertNotIn(self.anlage.geraet, freigabe["offen"] or [])
        self.assertEqual(self.anlage.anzahl(r"\bSI\b"), 1)
        ini = self.modul.datei("kunde/ostra_empf.ini").read_bytes()
        self.assertRegex(ini, rb"(?m)^Senden=\r?$")

    def test_a_shutdown_while_the_session_query_waits_for_an_answer_still_signs_off(self):
        bus, logind = self.logind()
        ice_verzeichnis = tempfile.TemporaryDirectory(prefix="ostra-ice-")
        self.addCleanup(ice_verzeichnis.cleanup)
        ice = Path(ice_verzeichnis.name) / "iceauthority"
        sitzung = sitzung_test.Sitzungsverwaltung(self.bau, ice)
        self.addCleanup(sitzung.ende)
        self.starten(OSTRA_EMPF, bus.adresse, {"SESSION_MANAGER": sitzung.adresse, "ICEAUTHORITY": str(ice)})
        sitzung.warte_auf(r"^GESICHERT ", 10)
        sitzung.herunterfahren()
        self.modul.fenster(sitzung_test.WARNUNG)
        logind.warte_auf_ereignis("sperre", 5)

        logind.befehl("herunterfahren")
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)
        logind.warte_auf_ereignis("freigegeben", 5)

    def ohne_logind(self, systembus, meldung):
        self.starten(OSTRA_EMPF, systembus)
        # The lock is asked for without waiting; its refusal reaches the log a moment later.
        frist = time.monotonic() + 10
        while meldung not in self.log() and time.monotonic() < frist:
            time.sleep(0.05)
        log = self.log()
        self.assertIn(meldung, log)
        self.assertIn("Schnittstelle geöffnet", log)
        self.modul.signal(signal.SIGTERM)
        self.assertEqual(self.modul.warte_ende(10), 0)
        self.anlage.warte_auf(r"\bSI\b", 5)

    def test_without_a_system_bus_the_module_runs_as_before_and_says_so(self):
        nirgends = Path(tempfile.gettempdir()) / f"ostra-kein-bus-{os.getpid()}"
        self.assertFalse(nirgends.exists())
        self.ohne_logind("unix:path=" + str(nirgends), "Kein Systembus")

    def test_a_bus_without_logind_leaves_the_module_running_and_says_so(self):
        bus = Bus()
        self.addCleanup(bus.ende)
        self.ohne_logind(bus.adresse, "logind-Sperre nicht erhalten")


if __name__ == "__main__":
    pruefstand.testlauf()
