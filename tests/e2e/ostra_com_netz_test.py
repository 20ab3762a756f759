"""ostra-com and the network ports: `set comN rfc2217://HOST:PORT` writes the link after
checking its form only; `list` says whether a connection can be made now and never connects
to a server that a connection of this machine holds; `status` asks every running module of
this user through its single-start socket, without a display, within a time-out, bounded, and
shows what it is told escaped. Servers on 127.0.0.1 only."""

import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

HIER = Path(__file__).resolve().parent
sys.path.insert(0, str(HIER.parents[1] / "tools"))
sys.path.insert(0, str(HIER))
import pruefstand  # noqa: E402
import ser2net_stand as stand  # noqa: E402


class OstraComNetz(pruefstand.Szenario):
    def setUp(self):
        self.programm = Path(tempfile.mkdtemp(prefix="ostra-com-netz-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.programm)])
        (self.programm / "dosdevices").mkdir()

    def ostra_com(self, *argumente, umgebung=None, sekunden=30):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(umgebung or {})
        return subprocess.run([str(Path(self.bau) / "tools" / "ostra-com" / "ostra-com"), *argumente], env=env,
                              capture_output=True, timeout=sekunden)

    def verweis(self, n=1):
        return os.readlink(self.programm / "dosdevices" / f"com{n}")

    def test_set_writes_a_server_link_after_checking_its_form_only(self):
        r = self.ostra_com("--programm", str(self.programm), "set", "com1", "rfc2217://tk-server.invalid:2000")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.verweis(1), "rfc2217://tk-server.invalid:2000")
        self.assertIn(b"COM1 -> rfc2217://tk-server.invalid:2000", r.stdout)
        r = self.ostra_com("--programm", str(self.programm), "set", "com2", "TCP://[::1]:4001")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.verweis(2), "tcp://[::1]:4001")
        for falsch in ("rfc2217://tk server:2000", "rfc2217://tk-server", "telnet://tk:23", "tcp://h:0"):
            r = self.ostra_com("--programm", str(self.programm), "set", "com1", falsch)
            self.assertEqual(r.returncode, 2, (falsch, r.stdout, r.stderr))
            self.assertIn(b"kein Server in der Form", r.stderr)
        self.assertEqual(self.verweis(1), "rfc2217://tk-server.invalid:2000", "a refused form changes nothing")

    @unittest.skipUnless(stand.vorhanden(), "ser2net is not installed (Debian package ser2net)")
    def test_list_says_whether_a_server_answers_and_never_connects_to_one_that_is_held(self):
        server = stand.Ser2net()
        self.addCleanup(server.ende)
        spion = stand.Spion(server.port)
        self.addCleanup(spion.ende)
        zu = stand.freier_port()
        lauscher = socket.socket()
        lauscher.bind(("127.0.0.1", 0))
        lauscher.listen(4)
        self.addCleanup(lauscher.close)
        os.symlink(f"rfc2217://127.0.0.1:{spion.port}", self.programm / "dosdevices" / "com1")
        os.symlink(f"rfc2217://127.0.0.1:{zu}", self.programm / "dosdevices" / "com2")
        os.symlink(f"tcp://127.0.0.1:{lauscher.getsockname()[1]}", self.programm / "dosdevices" / "com3")
        os.symlink("rfc2217://kaputt", self.programm / "dosdevices" / "com4")

        # Held: a client of this machine is connected to the server.
        halter = socket.create_connection(("127.0.0.1", spion.port))
        spion.warte_auf(lambda e: e[1] == "auf", 5)
        r = self.ostra_com("--programm", str(self.programm), "list")
        self.assertEqual(r.returncode, 0, r.stderr)
        aus = r.stdout.decode()
        self.assertRegex(aus, rf"COM1 -> rfc2217://127\.0\.0\.1:{spion.port}  Server \(RFC 2217\), gehalten von "
                              rf"PID {os.getpid()} \(python3?[^)]*\): keine Verbindung versucht")
        self.assertRegex(aus, rf"COM2 -> rfc2217://127\.0\.0\.1:{zu}  Server \(RFC 2217\), nicht erreichbar: "
                              rf"127\.0\.0\.1:{zu}: Connection refused")
        self.assertRegex(aus, r"COM3 -> tcp://127\.0\.0\.1:\d+  TCP-Port, erreichbar \(TCP\)")
        self.assertIn("COM4 -> rfc2217://kaputt  ", aus)
        self.assertIn("kein Server in der Form", aus)
        time.sleep(0.3)
        self.assertEqual(sum(1 for e in spion.eintraege if e[1] == "auf"), 1, "no second client")

        # Free: list connects as the module would, and sends no byte of data.
        halter.close()
        spion.warte_auf(lambda e: e[1] == "zu", 5)
        time.sleep(0.5)  # the relay lets its connection to ser2net go, and ser2net its line
        ab = spion.stand()
        r = self.ostra_com("--programm", str(self.programm), "list")
        self.assertIn(f"COM1 -> rfc2217://127.0.0.1:{spion.port}  Server (RFC 2217), erreichbar (RFC 2217 "
                      "ausgehandelt)", r.stdout.decode())
        spion.warte_auf(lambda e: e[1] == "zu", 5, ab)
        self.assertFalse([e for e in spion.eintraege[ab:] if e[1] in ("daten", "befehl")], "nothing written")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to plant another user's link")
    def test_a_server_link_of_another_user_is_not_followed(self):
        os.symlink("rfc2217://127.0.0.1:9", self.programm / "dosdevices" / "com1")
        os.lchown(self.programm / "dosdevices" / "com1", 47111, 47111)
        r = self.ostra_com("--programm", str(self.programm), "list")
        self.assertIn(b"auf einen Server, ihm wird nicht gefolgt", r.stdout)

    @unittest.skipUnless(stand.vorhanden(), "ser2net is not installed (Debian package ser2net)")
    def test_status_asks_every_module_of_this_user_bounded_escaped_and_never_hangs(self):
        laufzeit = Path(tempfile.mkdtemp(prefix="ostra-lauf-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(laufzeit)])
        laufzeit.chmod(0o700)
        heim = Path(tempfile.mkdtemp(prefix="ostra-heim-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(heim)])
        umgebung = {"XDG_RUNTIME_DIR": str(laufzeit), "HOME": str(heim), "XDG_CACHE_HOME": str(heim / ".cache")}

        server = stand.Ser2net()
        self.addCleanup(server.ende)
        modul = pruefstand.Modul(self.bau, ostra_empf="[ANZEIGE]\nDebug=-1\n[OPTIONEN]\nEndzeichen=3\n")
        self.addCleanup(modul.aufraeumen)
        (modul.verzeichnis / "dosdevices").mkdir()
        os.symlink(server.ziel, modul.verzeichnis / "dosdevices" / "com1")
        modul.starten(self.anzeige, umgebung=umgebung)
        server.warte_auf(re.escape(b"\x06"), 15)

        # Beside it, sockets that only look like modules: one that answers with escape sequences
        # and far too much, one that never answers, one that nobody listens on any more.
        laut = socket.socket(socket.AF_UNIX)
        laut.bind(str(laufzeit / "ostra-empfang-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.sock"))
        laut.listen(1)
        stumm = socket.socket(socket.AF_UNIX)
        stumm.bind(str(laufzeit / "ostra-empfang-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.sock"))
        stumm.listen(1)
        tot = socket.socket(socket.AF_UNIX)
        tot.bind(str(laufzeit / "ostra-empfang-cccccccccccccccccccccccccccccccc.sock"))
        tot.close()
        for s in (laut, stumm):
            self.addCleanup(s.close)

        def antworten():
            verbindung, _ = laut.accept()
            verbindung.recv(16)
            try:
                verbindung.sendall(b"ostra-empfang-status\t1\nprogramm\t/opt/\x1b]0;TITEL\x07\x1b[2J\nzustand\tCOM1 aktiv...\n"
                                   + b"grund\t" + b"x" * 1000000)
            except OSError:
                pass
            verbindung.close()
        threading.Thread(target=antworten, daemon=True).start()

        anfang = time.monotonic()
        r = self.ostra_com("status", umgebung=umgebung)
        dauer = time.monotonic() - anfang
        self.assertEqual(r.returncode, 0, r.stderr)
        aus = r.stdout
        self.assertLess(dauer, 2 * 2 + 2, "each module waited for at most its time-out")
        self.assertIn(str(modul.verzeichnis).encode(), aus)
        self.assertRegex(aus, rb"COM1 \xe2\x86\x92 [^\n]*dosdevices/com1 \xe2\x86\x92 " + re.escape(server.ziel.encode()))
        self.assertRegex(aus, rb"\n  offen: " + re.escape(server.ziel.encode()) + rb"\n")
        self.assertRegex(aus, rb"\n  COM1 aktiv\.\.\. seit \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\n")
        self.assertIn(b"bbbbbbbb.sock: keine Antwort in 2 s", aus)
        self.assertNotIn(b"cccccccc", aus, "a socket nobody listens on is no module")
        self.assertNotIn(b"\x1b", aus)
        self.assertIn(b"/opt/\\x1b]0;TITEL\\x07\\x1b[2J", aus)
        self.assertIn(b"(Antwort nach 8192 Byte abgeschnitten)", aus)
        self.assertLess(len(aus), 20000)


if __name__ == "__main__":
    pruefstand.testlauf()
