"""A serial device server for the tests of network ports: Debian's ser2net with a
configuration of its own on a free port of 127.0.0.1 (or of a network namespace of the
test's own), its device the slave of a pseudo-terminal whose master the test holds as the
telephone system. Never the package's own service, never a real serial device.

Also: a relay between the module and ser2net that writes down what the module sends (the
RFC 2217 commands with their times, the data bytes, the ends of its connections), for the
orders and waits that a pseudo-terminal cannot show (DTR has no line on a pty)."""

import errno
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import termios
import threading
import time
from pathlib import Path

SER2NET = "/usr/sbin/ser2net"

IAC, SB, SE = 255, 250, 240
COM_PORT_OPTION = 44
STEUERUNG = 5  # SET-CONTROL
DTR_AN, DTR_AUS = 8, 9


def vorhanden():
    return os.access(SER2NET, os.X_OK)


def freier_port(adresse="127.0.0.1"):
    with socket.socket(socket.AF_INET6 if ":" in adresse else socket.AF_INET) as s:
        s.bind((adresse, 0))
        return s.getsockname()[1]


def lauscht(port, netns=None):
    """Whether a socket listens on `port` (from /proc/net/tcp and tcp6, without a connection:
    ser2net would take a probe for its one client)."""
    dateien = ["/proc/net/tcp", "/proc/net/tcp6"]
    for datei in dateien:
        try:
            if netns:
                text = subprocess.run(["ip", "netns", "exec", netns, "cat", datei], capture_output=True,
                                      text=True, check=False).stdout
            else:
                text = Path(datei).read_text()
        except OSError:
            continue
        for zeile in text.splitlines()[1:]:
            teile = zeile.split()
            if len(teile) > 3 and teile[3] == "0A" and int(teile[1].rsplit(":", 1)[1], 16) == port:
                return True
    return False


class Ser2net:
    """ser2net serving one pseudo-terminal. `art` is "rfc2217" (telnet with COM-PORT-OPTION) or
    "tcp" (the bytes as they are)."""

    def __init__(self, art="rfc2217", adresse="127.0.0.1", port=None, netns=None, optionen=None):
        self.art = art
        self.adresse = adresse
        self.netns = netns
        self.port = port or freier_port(adresse if not netns else "127.0.0.1")
        self._ordner = Path(os.environ.get("TMPDIR", "/tmp")) / f"ser2net-test-{os.getpid()}-{self.port}"
        self._ordner.mkdir(exist_ok=True)
        self.anlage, self._geraet = pty.openpty()  # master: the telephone system
        os.set_blocking(self.anlage, False)
        self.geraet = os.ttyname(self._geraet)
        # The slave stays open here too: no byte is lost to a hang-up while ser2net closes it.
        self._optionen = {"kickolduser": "false", **(optionen or {})}
        self.prozess = None
        self._empfangen = []  # (time, bytes) that reached the telephone system
        self._bedingung = threading.Condition()
        self._halt = False
        self._leser = threading.Thread(target=self._lesen, daemon=True)
        self._leser.start()
        self.starten()

    # --- the server ------------------------------------------------------------------------

    @property
    def ziel(self):
        host = f"[{self.adresse}]" if ":" in self.adresse else self.adresse
        return f"{'rfc2217' if self.art == 'rfc2217' else 'tcp'}://{host}:{self.port}"

    def _konfiguration(self):
        annehmer = "telnet(rfc2217),tcp" if self.art == "rfc2217" else "tcp"
        optionen = "".join(f"      {k}: {v}\n" for k, v in self._optionen.items())
        return (f"%YAML 1.1\n---\nconnection: &test\n"
                f"    accepter: {annehmer},{self.adresse},{self.port}\n"
                f"    enable: on\n    options:\n{optionen}"
                f"    connector: serialdev,{self.geraet},9600n81,local\n")

    def starten(self, sekunden=10):
        datei = self._ordner / "ser2net.yaml"
        datei.write_text(self._konfiguration())
        befehl = [SER2NET, "-n", "-c", str(datei)]
        if self.netns:
            befehl = ["ip", "netns", "exec", self.netns] + befehl
        self.protokoll = open(self._ordner / "ser2net.log", "ab")
        self.prozess = subprocess.Popen(befehl, stdout=self.protokoll, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        frist = time.monotonic() + sekunden
        while not lauscht(self.port, self.netns):
            if self.prozess.poll() is not None or time.monotonic() > frist:
                raise AssertionError(f"ser2net did not listen on {self.port}: "
                                     f"{(self._ordner / 'ser2net.log').read_bytes()[-500:]!r}")
            time.sleep(0.02)

    def beenden(self, sig=signal.SIGTERM):
        """Ends ser2net (SIGKILL: as a crash, without its own goodbye)."""
        if self.prozess and self.prozess.poll() is None:
            self.prozess.send_signal(sig)
            try:
                self.prozess.wait(5)
            except subprocess.TimeoutExpired:
                self.prozess.kill()
                self.prozess.wait()
        self.protokoll.close()

    def toeten(self):
        self.beenden(signal.SIGKILL)
        return time.monotonic()

    def ende(self):
        self.beenden()
        self._halt = True
        self._leser.join(2)
        for fd in (self.anlage, self._geraet):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self._ordner, ignore_errors=True)

    # --- the telephone system's side ---------------------------------------------------------

    def _lesen(self):
        while not self._halt:
            lesbar, _, _ = select.select([self.anlage], [], [], 0.05)
            if not lesbar:
                continue
            try:
                daten = os.read(self.anlage, 65536)
            except BlockingIOError:
                continue
            except OSError:
                time.sleep(0.05)
                continue
            with self._bedingung:
                self._empfangen.append((time.monotonic(), daten))
                self._bedingung.notify_all()

    def empfangen(self):
        """Every byte that reached the telephone system so far."""
        with self._bedingung:
            return b"".join(d for _, d in self._empfangen)

    def stand(self):
        return len(self.empfangen())

    def warte_auf(self, muster, sekunden, ab=0):
        """The first match of the bytes pattern `muster` in what arrived from offset `ab` on,
        and the moment its last byte arrived."""
        regel = re.compile(muster, re.S)
        frist = time.monotonic() + sekunden
        with self._bedingung:
            while True:
                alles = b"".join(d for _, d in self._empfangen)
                treffer = regel.search(alles, ab)
                if treffer:
                    zeit, bisher = None, 0
                    for t, d in self._empfangen:
                        bisher += len(d)
                        if bisher >= treffer.end():
                            zeit = t
                            break
                    return treffer, zeit
                rest = frist - time.monotonic()
                if rest <= 0:
                    raise AssertionError(f"no {muster!r} at the telephone system within {sekunden} s; "
                                         f"got {alles[ab:][-200:]!r}")
                self._bedingung.wait(rest)

    def senden(self, daten):
        """The telephone system sends; gives how many bytes the line took (it takes no more
        once everything behind it is full)."""
        gesendet = 0
        while gesendet < len(daten):
            try:
                gesendet += os.write(self.anlage, daten[gesendet:gesendet + 4096])
            except BlockingIOError:
                break
        return gesendet

    def leitung(self):
        """The line as ser2net set it: (output speed, c_cflag, c_iflag)."""
        a = termios.tcgetattr(self.anlage)
        return a[5], a[2], a[0]


class Spion:
    """A relay on a free port of 127.0.0.1 in front of a server: for each connection it keeps
    (time, what) entries: ("auf",), ("zu",), ("befehl", cmd, value) for every RFC 2217 command
    the client sends, ("daten", bytes) for its data. The server's side goes through unchanged
    and unread beyond what the client takes (small buffers both ways)."""

    def __init__(self, ziel_port, ziel_adresse="127.0.0.1"):
        self.ziel = (ziel_adresse, ziel_port)
        self.lauscher = socket.socket()
        self.lauscher.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.lauscher.bind(("127.0.0.1", 0))
        self.lauscher.listen(4)
        self.port = self.lauscher.getsockname()[1]
        self.eintraege = []
        self._bedingung = threading.Condition()
        self._halt = False
        threading.Thread(target=self._annehmen, daemon=True).start()

    def _merken(self, *eintrag):
        with self._bedingung:
            self.eintraege.append((time.monotonic(),) + eintrag)
            self._bedingung.notify_all()

    def _annehmen(self):
        while not self._halt:
            try:
                klient, _ = self.lauscher.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(self.ziel, timeout=5)
            except OSError:
                klient.close()
                continue
            for s in (klient, server):
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                s.settimeout(None)
            self._merken("auf")
            threading.Thread(target=self._vom_klienten, args=(klient, server), daemon=True).start()
            threading.Thread(target=self._vom_server, args=(server, klient), daemon=True).start()

    def _vom_server(self, server, klient):
        try:
            while True:
                d = server.recv(4096)
                if not d:
                    klient.shutdown(socket.SHUT_WR)
                    return
                klient.sendall(d)
        except OSError:
            self._hart_zu(klient)

    @staticmethod
    def _hart_zu(s):
        """Resets the connection; the thread that reads it wakes (a close alone would leave the
        connection standing while another thread waits in recv on it)."""
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()

    def _vom_klienten(self, klient, server):
        lage, befehl = "daten", bytearray()
        try:
            while True:
                d = klient.recv(4096)
                if not d:
                    self._merken("zu")
                    # As the module's close does: our direction ends, then the connection
                    # (both ways: the thread reading the server's side wakes and lets go).
                    server.shutdown(socket.SHUT_WR)
                    time.sleep(0.05)
                    try:
                        server.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    server.close()
                    return
                server.sendall(d)
                daten = bytearray()
                for b in d:
                    if lage == "daten":
                        if b == IAC:
                            lage = "iac"
                        else:
                            daten.append(b)
                    elif lage == "iac":
                        if b == IAC:
                            daten.append(b)
                            lage = "daten"
                        elif b == SB:
                            lage, befehl = "sb", bytearray()
                        elif 251 <= b <= 254:
                            lage = "verb"
                        else:
                            lage = "daten"
                    elif lage == "verb":
                        lage = "daten"
                    elif lage == "sb":
                        if b == IAC:
                            lage = "sb_iac"
                        else:
                            befehl.append(b)
                    elif lage == "sb_iac":
                        if b == SE:
                            if len(befehl) >= 2 and befehl[0] == COM_PORT_OPTION:
                                # In the order they came: the data before the command first.
                                if daten:
                                    self._merken("daten", bytes(daten))
                                    daten = bytearray()
                                self._merken("befehl", befehl[1], bytes(befehl[2:]))
                            lage = "daten"
                        else:
                            befehl.append(b)
                            lage = "sb"
                if daten:
                    self._merken("daten", bytes(daten))
        except OSError:
            self._merken("zu")
            self._hart_zu(server)

    def warte_auf(self, passt, sekunden, ab=0):
        """The index of the first entry from `ab` on for which passt(entry) holds."""
        frist = time.monotonic() + sekunden
        with self._bedingung:
            while True:
                for i in range(ab, len(self.eintraege)):
                    if passt(self.eintraege[i]):
                        return i
                rest = frist - time.monotonic()
                if rest <= 0:
                    raise AssertionError(f"no such entry within {sekunden} s; got {self.eintraege[ab:]}")
                self._bedingung.wait(rest)

    def stand(self):
        with self._bedingung:
            return len(self.eintraege)

    def ende(self):
        self._halt = True
        self.lauscher.close()


def ist_dtr(wert):
    return lambda e: e[1] == "befehl" and e[2] == STEUERUNG and e[3] == bytes([wert])


def netzwerk_namensraeume():
    """Whether this test may make network namespaces of its own (root, CAP_SYS_ADMIN, iproute2)."""
    if os.geteuid() != 0 or not shutil.which("ip"):
        return False
    name = f"ostra-probe-{os.getpid()}"
    ok = subprocess.run(["ip", "netns", "add", name], capture_output=True).returncode == 0
    if ok:
        subprocess.run(["ip", "netns", "del", name], capture_output=True)
    return ok


class Strecke:
    """Two network namespaces of the test's own joined by a veth pair (10.222.N.1 for the
    module, 10.222.N.2 for the server): a link that can be cut without a word to either
    side."""

    def __init__(self):
        n = os.getpid() % 250 + 1
        self.modul_ns = f"ostra-modul-{os.getpid()}"
        self.server_ns = f"ostra-server-{os.getpid()}"
        self.modul_adresse = f"10.222.{n}.1"
        self.server_adresse = f"10.222.{n}.2"
        self._ende = []
        for ns in (self.modul_ns, self.server_ns):
            self._ip("netns", "add", ns)
            self._ende.append(["netns", "del", ns])
            self._ip("-n", ns, "link", "set", "lo", "up")
        self._ip("-n", self.modul_ns, "link", "add", "veth-m", "type", "veth", "peer", "name", "veth-s",
                 "netns", self.server_ns)
        self._ip("-n", self.modul_ns, "addr", "add", f"{self.modul_adresse}/30", "dev", "veth-m")
        self._ip("-n", self.server_ns, "addr", "add", f"{self.server_adresse}/30", "dev", "veth-s")
        self._ip("-n", self.modul_ns, "link", "set", "veth-m", "up")
        self._ip("-n", self.server_ns, "link", "set", "veth-s", "up")

    @staticmethod
    def _ip(*argumente):
        subprocess.run(["ip", *argumente], check=True, capture_output=True)

    def kappen(self):
        """The cable is cut: the server's end goes down, nothing is said to either side."""
        self._ip("-n", self.server_ns, "link", "set", "veth-s", "down")
        return time.monotonic()

    def im_modul(self, befehl):
        return ["ip", "netns", "exec", self.modul_ns] + list(befehl)

    def ende(self):
        for argumente in reversed(self._ende):
            subprocess.run(["ip", *argumente], capture_output=True)
