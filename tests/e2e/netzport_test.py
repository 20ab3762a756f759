"""COMn on a serial device server: the real module against a real ser2net (Debian's package,
started here with a configuration of its own on a free port of 127.0.0.1, a pseudo-terminal
as its device; tests/e2e/ser2net_stand.py), through a dosdevices/com1 link to
rfc2217://127.0.0.1:PORT; a plain TCP port against a listener of the test's own; a silent
loss between two network namespaces of the test's own. No traffic leaves 127.0.0.0/8 and
those namespaces: an unknown name is looked up with the name service limited to the files."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
sys.path.insert(0, str(HIER))
import pruefstand  # noqa: E402
from pruefstand import OSTRA_EMPF  # noqa: E402
import ser2net_stand as stand  # noqa: E402
from sitzung_test import Sitzungsverwaltung  # noqa: E402

KUNDE = "[SERIELL]\nComDaten=|1|19200|n,8,2|\n"

GEOEFFNET = rb"Schnittstelle ge\xf6ffnet -> "
VERLOREN = rb"Verbindung verloren -> [^\r\n]*"
NICHT_GEOEFFNET = rb"Schnittstelle NICHT ge\xf6ffnet -> [^\r\n]*\r\n[^\r\n]*  ([^\r\n]*)"
TESTZEILE = rb"Befehl gesendet: [^\r\n]*Test Befehl\r\n +(\d+) Zeichen +Ergebnis: (\d+)\r\n"
ACK, SI = b"\x06", b"\x0f"


def verweis_setzen(modul, ziel):
    (modul.verzeichnis / "dosdevices").mkdir(exist_ok=True)
    verweis = modul.verzeichnis / "dosdevices" / "com1"
    if verweis.is_symlink():
        verweis.unlink()
    os.symlink(ziel, verweis)


def schlangen(port):
    """(Recv-Q of the module's socket to 127.0.0.1:`port`, Send-Q of the server's socket on it):
    what waits unread at the module, and what waits at the server."""
    def spalten(*filter_):
        aus = subprocess.run(["ss", "-tnH", "state", "established", *filter_], capture_output=True, text=True,
                             check=True).stdout.split()
        return [int(aus[0]), int(aus[1])] if aus else None
    modul = spalten("dst", f"127.0.0.1:{port}")
    server = spalten("src", f"127.0.0.1:{port}")
    return (modul[0] if modul else None), (server[1] if server else None)


@unittest.skipUnless(stand.vorhanden(), "ser2net is not installed (Debian package ser2net; bash setup.sh deps)")
class Netzport(pruefstand.Szenario):
    def modul(self, ziel, ostra_empf=OSTRA_EMPF, kunde=KUNDE):
        modul = pruefstand.Modul(self.bau, ostra_empf=ostra_empf, kunde=kunde)
        self.addCleanup(modul.aufraeumen)
        verweis_setzen(modul, ziel)
        return modul

    def server(self, **argumente):
        server = stand.Ser2net(**argumente)
        self.addCleanup(server.ende)
        return server

    def spion(self, server):
        spion = stand.Spion(server.port)
        self.addCleanup(spion.ende)
        return spion

    def gestartet(self, modul, server, umgebung=None):
        modul.starten(self.anzeige, umgebung=umgebung)
        server.warte_auf(re.escape(ACK), 15)
        return modul.fenster()

    # The buttons in tab order: Beenden (focused at start), Hilfe, ACK, Reset, Test.

    def test_the_line_gets_its_settings_ack_dtr_the_lines_byte_for_byte_and_si_at_the_end(self):
        server = self.server()
        spion = self.spion(server)
        ice = tempfile.TemporaryDirectory(prefix="ostra-ice-")
        self.addCleanup(ice.cleanup)
        sitzung = Sitzungsverwaltung(self.bau, Path(ice.name) / "iceauthority")
        self.addCleanup(sitzung.ende)
        # The waiting command holds a 0xFF (ÿ in Windows-1252): it must reach the line once.
        modul = self.modul(f"rfc2217://127.0.0.1:{spion.port}",
                           ostra_empf=OSTRA_EMPF + "\n[BEFEHLE]\nSenden=|AT\xffZ|\n")
        fenster = self.gestartet(modul, server, {"SESSION_MANAGER": sitzung.adresse,
                                                 "ICEAUTHORITY": str(Path(ice.name) / "iceauthority")})
        sitzung.warte_auf(r"^GESICHERT ", 10)
        geschwindigkeit, cflag, iflag = server.leitung()
        self.assertEqual(geschwindigkeit, stand.termios.B19200)
        self.assertTrue(cflag & stand.termios.CSTOPB, "two stop bits")
        self.assertTrue(iflag & stand.termios.IXON and iflag & stand.termios.IXOFF, "XON/XOFF both ways")
        modul.warte_auf_log(rb"RFC 2217 ausgehandelt mit 127\.0\.0\.1:\d+ \(127\.0\.0\.1\), \d+ Byte", 0, 5)
        # DTR went up before the ACK.
        dtr_an = spion.warte_auf(stand.ist_dtr(stand.DTR_AN), 5)
        ack = spion.warte_auf(lambda e: e[1] == "daten" and ACK in e[2], 5)
        self.assertLess(dtr_an, ack)

        ab = server.stand()
        modul.taste(fenster, "Tab", "Tab", "Tab", "Tab", "space")  # Test
        treffer, _ = server.warte_auf(rb"\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d Test Befehl\r\n", 5, ab)
        eintrag, _ = modul.warte_auf_log(TESTZEILE, 0, 5)
        self.assertEqual(len(treffer.group(0)), int(eintrag.group(2)), "counted as it reached the line")

        # The session's query sends the waiting command, its 0xFF doubled on the way.
        ab = server.stand()
        sitzung.herunterfahren()
        server.warte_auf(re.escape(b"AT\xffZ\r\n"), 10, ab)
        time.sleep(0.5)
        self.assertEqual(server.empfangen()[ab:], b"AT\xffZ\r\n")
        ab = server.stand()
        modul.signal(signal.SIGTERM)
        modul.warte_ende(10)
        server.warte_auf(re.escape(SI), 5, ab)
        # SI, then DTR low, then the end of the connection.
        si = spion.warte_auf(lambda e: e[1] == "daten" and SI in e[2], 5)
        dtr_aus = spion.warte_auf(stand.ist_dtr(stand.DTR_AUS), 5, si)
        spion.warte_auf(lambda e: e[1] == "zu", 5, dtr_aus)
        self.assertEqual(server.empfangen().count(ACK), 1)

    def test_a_megabyte_from_the_telephone_system_waits_at_the_server_unread_and_si_still_arrives(self):
        server = self.server()
        modul = self.modul(server.ziel)
        fenster = self.gestartet(modul, server)
        # The telephone system sends 1 MB after the open: the module reads none of it, so it
        # waits at the server (behind TCP's window) and, once that is full, in the telephone
        # system; the module's own buffer holds only a few KiB.
        # Printable bytes: an XOFF (0x13) among them would hold the line's output, as it should.
        daten = bytes(range(0x20, 0x7f)) * (1048576 // 95 + 1)
        daten = daten[:1048576]
        gesendet, frist = 0, time.monotonic() + 15
        while gesendet < len(daten) and time.monotonic() < frist:
            gesendet += server.senden(daten[gesendet:])
            time.sleep(0.05)
        self.assertGreater(gesendet, len(daten) // 2)
        time.sleep(0.5)
        beim_modul, beim_server = schlangen(server.port)
        self.assertIsNotNone(beim_modul)
        self.assertLessEqual(beim_modul, 16384, "the module's receive buffer is small")
        # Nothing lost: what the line took is at the server, or in that small buffer (up to
        # what ser2net and the pseudo-terminal hold on their way).
        self.assertLessEqual(gesendet - beim_modul - beim_server, 65536, (gesendet, beim_modul, beim_server))
        time.sleep(1)
        self.assertEqual(schlangen(server.port)[0], beim_modul, "nothing is read")
        # The module goes on writing.
        ab = server.stand()
        modul.taste(fenster, "Tab", "Tab", "Tab", "Tab", "space")  # Test
        server.warte_auf(rb"Test Befehl\r\n", 5, ab)
        ab = server.stand()
        modul.signal(signal.SIGTERM)
        self.assertEqual(modul.warte_ende(10), 0)
        server.warte_auf(re.escape(SI), 5, ab)

    def test_the_resets_waits_hold_over_the_network_and_its_hold_writes_nothing(self):
        server = self.server()
        spion = self.spion(server)
        modul = self.modul(f"rfc2217://127.0.0.1:{spion.port}")
        fenster = self.gestartet(modul, server)
        ab = spion.stand()
        klick = time.monotonic()
        modul.taste(fenster, "Tab", "Tab", "Tab", "space")  # Reset
        dtr_aus = spion.warte_auf(stand.ist_dtr(stand.DTR_AUS), 5, ab)
        zu = spion.warte_auf(lambda e: e[1] == "zu", 5, dtr_aus)
        auf = spion.warte_auf(lambda e: e[1] == "auf", 5, zu)
        ack = spion.warte_auf(lambda e: e[1] == "daten" and ACK in e[2], 5, auf)
        t = lambda i: spion.eintraege[i][0]  # noqa: E731
        self.assertFalse([e for e in spion.eintraege[dtr_aus:zu] if e[1] in ("daten", "befehl")][1:],
                         "between DTR low and the close nothing is written")
        self.assertGreaterEqual(t(zu) - t(dtr_aus), 0.270)
        self.assertGreaterEqual(t(auf) - t(zu), 0.275 + 0.824 - 0.01)
        self.assertLess(t(ack) - klick, 1.374 + 1.0, "click to ACK: the waits and a little")
        server.warte_auf(re.escape(ACK) + b".*" + re.escape(ACK), 5)
        self.assertEqual(server.empfangen().count(SI), 0, "the Reset sends no SI")

    def test_ser2net_killed_shows_fehler_within_3_s_and_its_return_gets_one_ack(self):
        server = self.server()
        modul = self.modul(server.ziel)
        self.gestartet(modul, server)
        # With the telephone system's bytes waiting, the server's close cannot come through.
        daten = b"r" * 65536
        frist = time.monotonic() + 2
        while time.monotonic() < frist:
            server.senden(daten)
            time.sleep(0.05)
        ab_log = modul.debuglog_ende()
        getoetet = server.toeten()
        treffer, gesehen = modul.warte_auf_log(VERLOREN, ab_log, 10)
        self.assertLess(gesehen - getoetet, 3.0, treffer.group(0))
        modul.warte_auf_log(NICHT_GEOEFFNET, treffer.end(), 5)
        ab = server.stand()
        server.starten()
        server.warte_auf(re.escape(ACK), 70, ab)
        time.sleep(3)
        self.assertEqual(server.empfangen()[ab:].count(ACK), 1)
        self.assertTrue(modul.laeuft())

    def test_a_second_client_is_refused_as_busy_and_the_port_is_taken_once_free(self):
        server = self.server()
        erster = socket.create_connection(("127.0.0.1", server.port))
        modul = self.modul(server.ziel)
        modul.starten(self.anzeige)
        modul.warte_auf_log(rb"\r\n[^\r\n]*  Verbindung wird aufgebaut: 127\.0\.0\.1:%d\r\n" % server.port, 0, 15)
        modul.warte_auf_log(rb"\r\n[^\r\n]*  127\.0\.0\.1:%d: [^\r\n]*, der Server nimmt keinen weiteren Client an "
                            rb"\(\x84Port already in use\x93\)\r\n" % server.port, 0, 15)
        erster.close()
        server.warte_auf(re.escape(ACK), 15)

    def test_an_unknown_name_and_a_refused_port_show_their_reasons(self):
        zu = stand.freier_port()
        modul = self.modul(f"rfc2217://127.0.0.1:{zu}")
        modul.starten(self.anzeige)
        modul.warte_auf_log(rb"\r\n[^\r\n]*  127\.0\.0\.1:%d: Connection refused\r\n" % zu, 0, 15)
        modul.ende()

        if shutil.which("unshare") is None or subprocess.run(
                ["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("may not make a mount namespace (unshare -m): the name service cannot be kept "
                          "to the files, and an unknown name would ask a name server outside")
        # The name service limited to /etc/hosts for the module alone: no query leaves.
        nss = tempfile.NamedTemporaryFile("w", prefix="ostra-nss-", delete=False)
        self.addCleanup(os.unlink, nss.name)
        nss.write("hosts: files\n")
        nss.close()
        anderes = self.modul("rfc2217://tk-anlage-gibt-es-nicht.invalid:2000")
        programm = str(anderes.verzeichnis / "ostra-empfang")
        anderes.starten(self.anzeige, befehl=["unshare", "-m", "sh", "-c",
                                              f'mount --bind "$0" /etc/nsswitch.conf && exec "$1"',
                                              nss.name, programm])
        anderes.warte_auf_log(rb"\r\n[^\r\n]*  tk-anlage-gibt-es-nicht\.invalid:2000: Name unbekannt \([^\r\n]+\)\r\n",
                              0, 15)

    def test_a_plain_tcp_port_gets_the_bytes_as_they_are_and_no_line_settings(self):
        lauscher = socket.socket()
        lauscher.bind(("127.0.0.1", 0))
        lauscher.listen(1)
        self.addCleanup(lauscher.close)
        modul = self.modul(f"tcp://127.0.0.1:{lauscher.getsockname()[1]}")
        modul.starten(self.anzeige)
        lauscher.settimeout(15)
        verbindung, _ = lauscher.accept()
        self.addCleanup(verbindung.close)
        verbindung.settimeout(5)
        self.assertEqual(verbindung.recv(100), ACK, "no telnet, no line settings: the ACK alone")
        modul.warte_auf_log(rb"keine Leitungseinstellung", 0, 5)
        fenster = modul.fenster()
        modul.taste(fenster, "Tab", "Tab", "Tab", "Tab", "space")  # Test
        zeile = b""
        while not zeile.endswith(b"\r\n"):
            zeile += verbindung.recv(100)
        self.assertRegex(zeile, rb"^\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d Test Befehl\r\n$")
        # The listener goes: the loss is seen.
        ab = modul.debuglog_ende()
        verbindung.close()
        modul.warte_auf_log(VERLOREN, ab, 5)

    def test_a_silent_loss_between_namespaces_is_seen_within_10_s(self):
        if not stand.netzwerk_namensraeume():
            self.skipTest("may not make network namespaces (needs root and iproute2): "
                          "the silent loss is not shown here")
        strecke = stand.Strecke()
        self.addCleanup(strecke.ende)
        server = self.server(adresse=strecke.server_adresse, netns=strecke.server_ns)
        modul = self.modul(server.ziel)
        programm = str(modul.verzeichnis / "ostra-empfang")
        modul.starten(self.anzeige, befehl=strecke.im_modul([programm]))
        server.warte_auf(re.escape(ACK), 15)
        ab = modul.debuglog_ende()
        gekappt = strecke.kappen()
        treffer, gesehen = modul.warte_auf_log(VERLOREN, ab, 15)
        self.assertLess(gesehen - gekappt, 10.0, treffer.group(0))


if __name__ == "__main__":
    pruefstand.testlauf()
