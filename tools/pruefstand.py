"""A test bench for the module: a program directory of its own, a display, the companion
telephone system on a pseudo-terminal, and the module started as a person would start it.

Used by the end-to-end tests (tests/e2e) and by the demonstration (tools/vorfuehren.py).
Only Debian's python3 and its packages are needed (python3-xlib for the close box).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path


def crlf(text):
    """INI text as the module's files hold it: Windows-1252 with CR LF."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252")


# The settings most tests start the module with: the window asked for at 1500,1500, the debug
# log on, end character 3 (ETX mode: the ACK after the open, the SI before the close).
OSTRA_EMPF = """[ANZEIGE]
StartX=1500
StartY=1500
Debug=-1

[OPTIONEN]
Endzeichen=3
"""


def status_werte(pid, *schluessel):
    """The fields `schluessel` of /proc/PID/status (VmHWM, VmRSS, ...) by name, those the kernel
    counts in kB in bytes. A field the process does not have (a zombie has no VmRSS) is left out."""
    werte = {}
    for zeile in Path(f"/proc/{pid}/status").read_text().splitlines():
        name, _, rest = zeile.partition(":")
        if name in schluessel:
            teile = rest.split()
            werte[name] = int(teile[0]) * (1024 if teile[1:] == ["kB"] else 1)
    return werte


class Anzeige:
    """An Xvfb display of our own; `nummer` is free when it starts."""

    def __init__(self, breite=1280, hoehe=1024):
        lesen, schreiben = os.pipe()
        self.prozess = subprocess.Popen(
            ["Xvfb", "-displayfd", str(schreiben), "-screen", "0", f"{breite}x{hoehe}x24", "-nolisten", "tcp"],
            pass_fds=(schreiben,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(schreiben)
        with os.fdopen(lesen) as f:
            nummer = f.readline().strip()
        if not nummer:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{nummer}"

    def bildschirmfoto(self, ziel):
        xwd = subprocess.run(["xwd", "-root", "-silent", "-display", self.name], capture_output=True, check=True)
        subprocess.run(["convert", "xwd:-", str(ziel)], input=xwd.stdout, check=True)

    def ende(self):
        self.prozess.terminate()
        try:
            self.prozess.wait(5)
        except subprocess.TimeoutExpired:
            self.prozess.kill()


def prozess_beenden(prozess, sekunden=5):
    """Ends a helper process that is still running: SIGTERM, after `sekunden` SIGKILL."""
    if prozess.poll() is None:
        prozess.terminate()
        try:
            prozess.wait(sekunden)
        except subprocess.TimeoutExpired:
            prozess.kill()
            prozess.wait()


def x_verbindung(anzeige):
    from Xlib import display
    return display.Display(anzeige.name)


def selektion_besetzt(anzeige, name):
    """Whether someone owns the X selection `name` (a tray manager: _NET_SYSTEM_TRAY_S0)."""
    d = x_verbindung(anzeige)
    try:
        return d.get_selection_owner(d.intern_atom(name)) != 0
    finally:
        d.close()


def warte_bis(bedingung, sekunden, was):
    frist = time.monotonic() + sekunden
    while True:
        ergebnis = bedingung()
        if ergebnis:
            return ergebnis
        if time.monotonic() > frist:
            raise AssertionError(f"{was}: not within {sekunden} s")
        time.sleep(0.05)


class Fensterverwalter:
    """openbox on the display: windows get frames, positions and the iconic state work as on
    a desktop. Ready once it has announced itself on the root window (the supporting-WM check
    of the window-manager hints), which it does after it took the screen over."""

    def __init__(self, anzeige):
        self.anzeige = anzeige
        self._home = tempfile.TemporaryDirectory(prefix="ostra-openbox-")
        env = dict(os.environ, DISPLAY=anzeige.name, HOME=self._home.name,
                   XDG_CONFIG_HOME=os.path.join(self._home.name, ".config"),
                   XDG_CACHE_HOME=os.path.join(self._home.name, ".cache"))
        env.pop("SESSION_MANAGER", None)
        self.prozess = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            warte_bis(self._bereit, 15, "openbox managing the display")
        except BaseException:
            self.ende()
            raise

    def _bereit(self):
        if self.prozess.poll() is not None:
            raise AssertionError(f"openbox ended with {self.prozess.returncode}")
        from Xlib import X
        d = x_verbindung(self.anzeige)
        try:
            pruef = d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
            return bool(pruef and pruef.value and pruef.value[0])
        finally:
            d.close()

    def ende(self):
        prozess_beenden(self.prozess)
        self._home.cleanup()


class Infobereich:
    """A notification area (trayer, an XEmbed tray host) on the display; ready once it owns
    the tray manager selection. Started and ended as the test needs, also after the module."""

    def __init__(self, anzeige):
        self.anzeige = anzeige
        env = dict(os.environ, DISPLAY=anzeige.name)
        self.prozess = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                         "--width", "200", "--heighttype", "pixel", "--height", "32"],
                                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        try:
            warte_bis(lambda: selektion_besetzt(anzeige, "_NET_SYSTEM_TRAY_S0"), 15, "trayer owning the tray")
        except BaseException:
            self.ende()
            raise

    def symbole(self):
        """The windows embedded in the tray (each icon is one XEmbed window)."""
        from Xlib import X, error

        def gefragt(frage):
            """What `frage` answers, or None for a window that is gone by the time it is asked:
            windows of other programs come and go while the tree is walked."""
            try:
                return frage()
            except (error.BadWindow, error.BadDrawable):
                return None

        d = x_verbindung(self.anzeige)
        try:
            besitzer = d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S0"))
            if besitzer == 0:
                return []
            xembed = d.intern_atom("_XEMBED_INFO")
            gefunden = []
            # The icons sit in trayer's own top-level window, not in its selection window.
            oben = [besitzer]
            wurzel = d.screen().root

            def kinder(fenster):
                return gefragt(lambda: fenster.query_tree().children) or []

            for kind in kinder(wurzel):
                for w in [kind] + kinder(kind):
                    klasse = gefragt(w.get_wm_class)
                    if klasse and "trayer" in " ".join(klasse).lower():
                        oben.append(w)
            gesehen = set()

            def absuchen(fenster):
                for kind in kinder(fenster):
                    if kind.id in gesehen:
                        continue
                    gesehen.add(kind.id)
                    if gefragt(lambda: kind.get_full_property(xembed, X.AnyPropertyType)) is not None:
                        gefunden.append(kind.id)
                    absuchen(kind)

            for fenster in oben:
                absuchen(fenster)
            return gefunden
        finally:
            d.close()

    def ende(self):
        prozess_beenden(self.prozess)


def fensterlage(anzeige, fenster):
    """Where a top-level window stands under the window manager: its inner area and its frame
    (x, y, width, height in root coordinates), and its WM_STATE (1 normal, 3 iconic) and
    _NET_WM_STATE atoms."""
    from Xlib import X
    d = x_verbindung(anzeige)
    try:
        wurzel = d.screen().root
        w = d.create_resource_object("window", int(fenster))
        g = w.get_geometry()
        ort = wurzel.translate_coords(w, 0, 0)
        rahmen = w
        while True:
            oben = rahmen.query_tree().parent
            if oben.id == wurzel.id:
                break
            rahmen = oben
        rg = rahmen.get_geometry()
        zustand = w.get_full_property(d.intern_atom("WM_STATE"), X.AnyPropertyType)
        netz = w.get_full_property(d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {
            "innen": (ort.x, ort.y, g.width, g.height),
            "rahmen": (rg.x, rg.y, rg.width + 2 * rg.border_width, rg.height + 2 * rg.border_width),
            "wm_state": zustand.value[0] if zustand and zustand.value else None,
            "net_wm_state": [d.get_atom_name(a) for a in netz.value] if netz else [],
        }
    finally:
        d.close()


def fenster_verschieben(anzeige, fenster, x, y):
    """Moves a window's frame to x, y as a person does through the window manager
    (_NET_MOVERESIZE_WINDOW, north-west gravity, from a pager or the user)."""
    from Xlib import X, protocol
    d = x_verbindung(anzeige)
    try:
        w = d.create_resource_object("window", int(fenster))
        nachricht = protocol.event.ClientMessage(
            window=w, client_type=d.intern_atom("_NET_MOVERESIZE_WINDOW"),
            data=(32, [1 | (1 << 8) | (1 << 9) | (2 << 12), x, y, 0, 0]))
        d.screen().root.send_event(nachricht, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        d.sync()
    finally:
        d.close()


def fensterbild(anzeige, fenster):
    """The window's pixels as the X server holds them now (XGetImage of its inner area)."""
    from Xlib import X
    d = x_verbindung(anzeige)
    try:
        w = d.create_resource_object("window", int(fenster))
        g = w.get_geometry()
        return w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
    finally:
        d.close()


class Helfer:
    """A helper program that reports what happens one line at a time on its stdout and takes
    commands on its stdin, one a line. Every line is kept with the moment it arrived."""

    def __init__(self, befehl, bereit=None, sekunden=10, **popen):
        """Starts the program; with `bereit`, waits for a line that matches it and ends the
        program again when none comes."""
        self.zeilen = []
        self._zeiten = []
        self._bedingung = threading.Condition()
        # Paths in the lines are bytes (a Latin-1 program directory): they stay as the system
        # gave them, escaped as Python's own file names are.
        self.prozess = subprocess.Popen(befehl, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        errors="surrogateescape", bufsize=1, **popen)
        self._leser = threading.Thread(target=self._lesen, daemon=True)
        self._leser.start()
        if bereit:
            try:
                self.warte_auf(bereit, sekunden)
            except BaseException:
                self.ende()
                raise

    def _lesen(self):
        for zeile in self.prozess.stdout:
            with self._bedingung:
                self.zeilen.append(zeile.rstrip("\n"))
                self._zeiten.append(time.monotonic())
                self._bedingung.notify_all()
        with self._bedingung:
            self._bedingung.notify_all()

    def stand(self):
        """The number of lines so far: pass it as `ab` to wait only for what comes later."""
        with self._bedingung:
            return len(self.zeilen)

    def warte_auf(self, muster, sekunden, ab=0):
        """The index and text of the first line from `ab` on that matches, or an error."""
        regel = re.compile(muster)
        frist = time.monotonic() + sekunden
        with self._bedingung:
            while True:
                for i in range(ab, len(self.zeilen)):
                    if regel.search(self.zeilen[i]):
                        return i, self.zeilen[i]
                rest = frist - time.monotonic()
                if rest <= 0:
                    raise AssertionError(f"no line matching {muster!r} within {sekunden} s; got {self.zeilen[ab:]}")
                self._bedingung.wait(rest)

    def zeit(self, index):
        """When line `index` arrived (time.monotonic())."""
        with self._bedingung:
            return self._zeiten[index]

    def seit(self, ab):
        with self._bedingung:
            return list(self.zeilen[ab:])

    def texte(self):
        return self.seit(0)

    def anzahl(self, muster):
        regel = re.compile(muster)
        return sum(1 for z in self.texte() if regel.search(z))

    def befehl(self, text):
        self.prozess.stdin.write(text + "\n")
        self.prozess.stdin.flush()

    def ende(self):
        if self.prozess.poll() is None:
            try:
                self.befehl("ende")
                self.prozess.wait(5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.prozess.kill()
                self.prozess.wait()
        self._leser.join(5)
        for strom in (self.prozess.stdin, self.prozess.stdout):
            try:
                strom.close()
            except OSError:
                pass


class Telefonanlage(Helfer):
    """The companion program: it links a pseudo-terminal as dosdevices/comN and reports
    every byte the module sends, one line each, with a time stamp."""

    def __init__(self, programm_verzeichnis, bau, port=1, ohne_geraet=False):
        """With `ohne_geraet` the adapter starts unplugged: the link dangles until the
        command "anschliessen"."""
        werkzeug = Path(bau) / "tools" / "tk-anlage" / "ostra-tk-anlage"
        super().__init__([str(werkzeug), "--programm", str(programm_verzeichnis), "--port", str(port)]
                         + (["--ohne-geraet"] if ohne_geraet else []),
                         bereit=r"BEREIT", stderr=subprocess.STDOUT)

    def trennen(self):
        """The adapter is pulled: the module's end hangs up, the name dangles. Gives the
        index of the GETRENNT line."""
        ab = self.stand()
        self.befehl("trennen")
        return self.warte_auf(r"\bGETRENNT\b", 5, ab=ab)[0]

    def anschliessen(self, umhaengen=False):
        """A new pseudo-terminal under the name; with `umhaengen` the old one stays open
        (another device under the same name). Gives the index of the ANGESCHLOSSEN line."""
        ab = self.stand()
        self.befehl("umhaengen" if umhaengen else "anschliessen")
        return self.warte_auf(r"\bANGESCHLOSSEN\b", 5, ab=ab)[0]


class Modul:
    """The module in a program directory of its own (the binary copied in, kunde/ beside it)."""

    def __init__(self, bau, verzeichnis=None, ostra_empf="", kunde=""):
        self.bau = Path(bau)
        self._tmp = None
        if verzeichnis is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="ostra ")
            verzeichnis = Path(self._tmp.name) / "Ostra Programm"  # blanks in the path on purpose
        self.verzeichnis = Path(verzeichnis)
        # The user's cache folder, where the single-start lock lives without a runtime
        # directory: one of the module's own, so that no test leaves locks in the machine's home
        # and every start of this module (also a second one, with umgebung()) meets the others.
        self._cache = tempfile.TemporaryDirectory(prefix="ostra-cache-")
        (self.verzeichnis / "kunde" / "empfang").mkdir(parents=True, exist_ok=True)
        (self.verzeichnis / "kunde" / "firmen").mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.bau / "src" / "ostra-empfang", self.verzeichnis / "ostra-empfang")
        if ostra_empf:
            (self.verzeichnis / "kunde" / "ostra_empf.ini").write_bytes(crlf(ostra_empf))
        if kunde:
            (self.verzeichnis / "kunde" / "kunde.ini").write_bytes(crlf(kunde))
        self.prozess = None
        self.anzeige = None

    def datei(self, relativ):
        return self.verzeichnis / relativ

    def mit_sanitizer(self):
        """Whether the module is the AddressSanitizer build."""
        if not hasattr(self, "_sanitizer"):
            self._sanitizer = b"__asan_init" in (self.verzeichnis / "ostra-empfang").read_bytes()
        return self._sanitizer

    def debuglog(self):
        """The debug log's bytes; b"" while there is none."""
        pfad = self.datei("kunde/empfang/debug.geb")
        return pfad.read_bytes() if pfad.exists() else b""

    def debuglog_ende(self):
        """Where the debug log ends now: the entries of what follows begin there."""
        pfad = self.datei("kunde/empfang/debug.geb")
        return pfad.stat().st_size if pfad.exists() else 0

    def warte_auf_log(self, muster, ab=0, sekunden=10):
        """The first debug-log entry matching `muster` (bytes) behind offset `ab`, and the
        moment it was seen (looked for every 20 ms); AssertionError when none comes in time."""
        regel = re.compile(muster)
        frist = time.monotonic() + sekunden
        while True:
            inhalt = self.debuglog()
            treffer = regel.search(inhalt, ab)
            if treffer:
                return treffer, time.monotonic()
            if time.monotonic() > frist:
                raise AssertionError(f"no log entry {muster!r} within {sekunden} s; log behind {ab}: {inhalt[ab:]!r}")
            time.sleep(0.02)

    def starten(self, anzeige, umgebung=None, befehl=None, sitzungsbus=None, speichergrenze=None):
        """Starts the module on `anzeige`, on a session bus of its own, or with `sitzungsbus`
        (an address) on that one, where a test's stand-ins wait. With `speichergrenze` (bytes)
        the module may take no more memory than that, so that a fault that would read a huge
        file or device whole costs this machine nothing: an address-space limit (prlimit), or,
        in the sanitizer build, whose shadow memory alone maps terabytes of address space, the
        sanitizer's own limits on one allocation and on the resident memory."""
        self.anzeige = anzeige
        env = self.umgebung()
        env.pop("SESSION_MANAGER", None)
        env["LANG"] = "de_DE.UTF-8"
        env.update(umgebung or {})
        programm = befehl or [str(self.verzeichnis / "ostra-empfang")]
        if speichergrenze is not None:
            if self.mit_sanitizer():
                mb = speichergrenze >> 20
                env["ASAN_OPTIONS"] = ":".join(filter(None, [
                    env.get("ASAN_OPTIONS", ""), f"max_allocation_size_mb={mb}",
                    f"hard_rss_limit_mb={mb}", "allocator_may_return_null=0"]))
            else:
                programm = ["prlimit", f"--as={speichergrenze}", "--"] + programm
        self.protokoll = open(self.verzeichnis / "ausgabe.txt", "w")
        self.startzeit = time.monotonic()
        if sitzungsbus:
            env["DBUS_SESSION_BUS_ADDRESS"] = sitzungsbus
        vorne = [] if sitzungsbus else ["dbus-run-session", "--"]
        self.prozess = subprocess.Popen(vorne + programm, env=env,
                                        stdout=self.protokoll, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        return self

    @property
    def zwischenspeicher(self):
        """The module's cache folder ($XDG_CACHE_HOME of its starts)."""
        return Path(self._cache.name)

    def umgebung(self, anzeige=None):
        """The environment a start of this module gets on its display (`anzeige`, else its
        own): the test's own, with the display, Qt's X11 platform and the module's cache
        folder."""
        anzeige = anzeige or self.anzeige
        return dict(os.environ, DISPLAY=anzeige.name, QT_QPA_PLATFORM="xcb", XDG_CACHE_HOME=str(self.zwischenspeicher))

    def fenster(self, titel="Ostra Empfangsmodul", sekunden=20, sichtbar=True):
        """The X window id of the top-level window with this title (with `sichtbar` False
        also one that is not shown, such as an iconic window)."""
        frist = time.monotonic() + sekunden
        while time.monotonic() < frist:
            r = self.xdotool("search", *(["--onlyvisible"] if sichtbar else []), "--name",
                             "^" + re.escape(titel) + "$", pruefen=False)
            ids = r.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        raise AssertionError(f"no window {titel!r} within {sekunden} s")

    def xdotool(self, *argumente, pruefen=True):
        return subprocess.run(["xdotool", *argumente], env=dict(os.environ, DISPLAY=self.anzeige.name),
                              capture_output=True, text=True, check=pruefen)

    def taste(self, fenster, *tasten):
        self.xdotool("windowfocus", "--sync", fenster, pruefen=False)
        for t in tasten:
            self.xdotool("key", t)
            time.sleep(0.05)

    def schliessen_anfordern(self, fenster):
        """What the close box does: WM_DELETE_WINDOW to the window.

        The connection is closed only after a round trip: the server drops the requests of a
        client that hangs up before it has read them, so a flush alone loses the message now
        and then (more often on a loaded machine). The round trip also brings back an error
        such as a window that is gone."""
        from Xlib import X, display, error, protocol
        d = display.Display(self.anzeige.name)
        try:
            w = d.create_resource_object("window", int(fenster))
            nachricht = protocol.event.ClientMessage(
                window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            fehler = error.CatchError()
            w.send_event(nachricht, event_mask=X.NoEventMask, onerror=fehler)
            d.sync()
            if fehler.get_error():
                raise AssertionError(f"WM_DELETE_WINDOW to window {fenster}: {fehler.get_error()}")
        finally:
            d.close()

    def laeuft(self):
        return self.prozess is not None and self.prozess.poll() is None

    def warte_ende(self, sekunden=10):
        try:
            return self.prozess.wait(sekunden)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"module still running after {sekunden} s")

    def signal(self, nummer):
        # dbus-run-session passes no signals on: send it to the module itself.
        for pid in self.modul_pids():
            os.kill(pid, nummer)

    def modul_pids(self):
        pids = []
        for eintrag in Path("/proc").iterdir():
            if not eintrag.name.isdigit():
                continue
            try:
                if os.readlink(eintrag / "exe") == str(self.verzeichnis / "ostra-empfang"):
                    pids.append(int(eintrag.name))
            except OSError:
                pass
        return pids

    def ende(self):
        if self.laeuft():
            try:
                os.killpg(self.prozess.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.prozess.wait()
        if getattr(self, "protokoll", None):
            self.protokoll.close()

    def aufraeumen(self):
        self.ende()
        if self._tmp:
            self._tmp.cleanup()
        self._cache.cleanup()


class Szenario(unittest.TestCase):
    """A test case on a display of its own, with the module and the companion made per test.
    The test script sets `Szenario.bau` to the build directory before unittest runs."""

    bau = None

    @classmethod
    def setUpClass(cls):
        cls.anzeige = Anzeige()

    @classmethod
    def tearDownClass(cls):
        cls.anzeige.ende()

    def neues_modul(self, ostra_empf=""):
        modul = Modul(self.bau, ostra_empf=ostra_empf)
        self.addCleanup(modul.aufraeumen)
        return modul

    def neue_anlage(self, modul, ohne_geraet=False):
        anlage = Telefonanlage(modul.verzeichnis, self.bau, ohne_geraet=ohne_geraet)
        self.addCleanup(anlage.ende)
        return anlage

    def starten(self, ostra_empf, umgebung=None):
        """The module with its link to the companion open: ACK received, window shown."""
        self.modul = self.neues_modul(ostra_empf)
        self.anlage = self.neue_anlage(self.modul)
        self.modul.starten(self.anzeige, umgebung=umgebung)
        self.anlage.warte_auf(r"\bACK\b", 15)
        self.fenster = self.modul.fenster()
        return self.modul


class Schreibtisch(Szenario):
    """A display with a window manager (openbox), as the module meets it on a desktop."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.verwalter = Fensterverwalter(cls.anzeige)
        except BaseException:
            cls.anzeige.ende()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.verwalter.ende()
        super().tearDownClass()


class Sitzungsbus:
    """A D-Bus session bus of the test's own (dbus-daemon --session), for stand-ins of the
    desktop's services and the module on one bus."""

    def __init__(self):
        self.prozess = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                        stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.adresse = self.prozess.stdout.readline().strip()
        if not self.adresse:
            self.ende()
            raise RuntimeError("dbus-daemon did not start")

    def ende(self):
        if self.prozess.poll() is None:
            self.prozess.terminate()
            self.prozess.wait(5)
        self.prozess.stdout.close()


def testlauf():
    """Entry point of a test script: `--bau <build dir>` (and `--quellen`, which the scripts
    find themselves) from ctest, everything else to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bau", required=True)
    parser.add_argument("--quellen")
    args, rest = parser.parse_known_args()
    Szenario.bau = Path(args.bau).resolve()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
