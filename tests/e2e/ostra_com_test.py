#!/usr/bin/env python3
"""ostra-com against a machine of its own: pseudo-terminals stand for the adapters, and a small
/dev and /sys tree (passed with --wurzel) says what they are, as udev and the kernel would:
an FTDI adapter with by-id and by-path names, a CDC modem without a serial number, an 8250 port
without a UART, a tty without hardware, /dev/null, and the machine's own console and virtual
terminal. Checks list, set (by-id preferred, refusals in the module's words), remove, the
ModemManager rule, the exit codes and that nothing is written through a link; getopt_long's
options (--programm=DIR, --), the wrong-use texts, dosdevices/ made where it is missing, and
the system's texts in the user's language.

    python3 ostra_com_test.py --bau <build dir> --quellen <source dir>
"""
import argparse
import fcntl
import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

FEHLER = []


def pruefe(bedingung, text, zeigen=""):
    if bedingung:
        print("PASS:", text)
    else:
        print("FAIL:", text)
        if zeigen:
            print("   ", zeigen.replace("\n", "\n    "))
        FEHLER.append(text)


def pty():
    """A pty pair; the test keeps both ends open, so the slave never hangs up."""
    master, slave = os.openpty()
    return master, slave, os.ttyname(slave)


def schreibe(pfad, text):
    os.makedirs(os.path.dirname(pfad), exist_ok=True)
    with open(pfad, "w") as f:
        f.write(text + "\n")


def verweis(ziel, pfad):
    os.makedirs(os.path.dirname(pfad), exist_ok=True)
    os.symlink(ziel, pfad)


FREMDER = r"""
import fcntl, os, struct, subprocess, sys, tempfile
nummer = int(sys.argv[1])
ort = tempfile.mkdtemp(prefix="ostra-devpts.")
if subprocess.run(["mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666", "devpts", ort]).returncode:
    print("NEIN", flush=True)
    sys.exit()
halten = []
try:
    while True:
        master = os.open(f"{ort}/ptmx", os.O_RDWR | os.O_NOCTTY)
        halten.append(master)
        index = struct.unpack("i", fcntl.ioctl(master, 0x80045430, bytes(4)))[0]  # TIOCGPTN
        if index >= nummer:
            break
    fcntl.ioctl(master, 0x40045431, struct.pack("i", 0))  # TIOCSPTLCK: unlock
    if index == nummer:
        halten.append(os.open(f"{ort}/{index}", os.O_RDWR | os.O_NOCTTY))
    print("BEREIT" if index == nummer else "NEIN", flush=True)
    sys.stdin.read()
finally:
    for fd in halten:
        os.close(fd)
    subprocess.run(["umount", ort])
    os.rmdir(ort)
"""


def fremder_mit_gleicher_nummer(slave):
    """A process in a mount namespace of its own whose private devpts gives it the terminal of
    the same number as `slave`, as a container or a sandbox has: the same device number and
    inode, another devpts. None where this machine does not let a test do that."""
    rdev = os.stat(slave).st_rdev
    nummer = (os.major(rdev) - 136) * 256 + os.minor(rdev)
    try:
        p = subprocess.Popen(["unshare", "-m", sys.executable, "-c", FREMDER, str(nummer)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:
        return None
    if p.stdout.readline().strip() != "BEREIT":
        p.stdin.close()
        p.wait(10)
        return None
    return p


class Maschine:
    """The fake tree below `wurzel`."""

    def __init__(self, wurzel):
        self.w = wurzel
        os.makedirs(f"{wurzel}/sys/class/tty")
        os.makedirs(f"{wurzel}/sys/class/mem")
        os.makedirs(f"{wurzel}/sys/bus/usb-serial/drivers/ftdi_sio")
        os.makedirs(f"{wurzel}/sys/bus/usb/drivers/cdc_acm")
        os.makedirs(f"{wurzel}/sys/bus/pnp/drivers/serial")
        os.makedirs(f"{wurzel}/dev/serial/by-id")
        os.makedirs(f"{wurzel}/dev/serial/by-path")

    def tty(self, name, slave, geraet, treiber, *, uart=True, usb=None):
        """A tty `name` whose node is the pty slave; `geraet` its device below /sys/devices.
        The node goes to the group dialout, as an adapter's does: a pty is a port only for its
        owner or when it is dialout's, and the checks run as another user too."""
        w = self.w
        try:
            os.chown(slave, -1, grp.getgrnam("dialout").gr_gid)
        except PermissionError:  # not root: the pty is the caller's own, and stays so
            pass
        rdev = os.stat(slave).st_rdev
        nummer = f"{os.major(rdev)}:{os.minor(rdev)}"
        if usb is not None:
            schnittstelle = f"{geraet}/{geraet.rsplit('/', 1)[1]}:1.0"
            for schluessel, wert in usb.items():
                schreibe(f"{w}/sys/devices/{geraet}/{schluessel}", wert)
            port = f"{schnittstelle}/{name}" if treiber == "ftdi_sio" else schnittstelle
        else:
            port = geraet
        portpfad = f"{w}/sys/devices/{port}"
        os.makedirs(portpfad, exist_ok=True)
        if not os.path.lexists(f"{portpfad}/driver"):
            bus = {"ftdi_sio": "usb-serial", "cdc_acm": "usb", "serial": "pnp"}[treiber]
            os.symlink(os.path.relpath(f"{w}/sys/bus/{bus}/drivers/{treiber}", portpfad), f"{portpfad}/driver")
        ttypfad = f"{portpfad}/tty/{name}"
        schreibe(f"{ttypfad}/dev", nummer)
        if not uart:
            schreibe(f"{ttypfad}/type", "0")
        os.symlink(os.path.relpath(portpfad, ttypfad), f"{ttypfad}/device")
        os.symlink(os.path.relpath(f"{w}/sys/class/tty", ttypfad), f"{ttypfad}/subsystem")
        os.symlink(os.path.relpath(ttypfad, f"{w}/sys/class/tty"), f"{w}/sys/class/tty/{name}")
        verweis(os.path.relpath(ttypfad, f"{w}/sys/dev/char"), f"{w}/sys/dev/char/{nummer}")
        verweis(slave, f"{w}/dev/{name}")

    def konsole(self, name, slave):
        """A tty without hardware behind it, as a virtual console is."""
        w = self.w
        rdev = os.stat(slave).st_rdev
        nummer = f"{os.major(rdev)}:{os.minor(rdev)}"
        ttypfad = f"{w}/sys/devices/virtual/tty/{name}"
        schreibe(f"{ttypfad}/dev", nummer)
        os.symlink(os.path.relpath(f"{w}/sys/class/tty", ttypfad), f"{ttypfad}/subsystem")
        os.symlink(os.path.relpath(ttypfad, f"{w}/sys/class/tty"), f"{w}/sys/class/tty/{name}")
        verweis(os.path.relpath(ttypfad, f"{w}/sys/dev/char"), f"{w}/sys/dev/char/{nummer}")
        verweis(slave, f"{w}/dev/{name}")

    def null(self):
        w = self.w
        rdev = os.stat("/dev/null").st_rdev
        pfad = f"{w}/sys/devices/virtual/mem/null"
        os.makedirs(pfad)
        os.symlink(os.path.relpath(f"{w}/sys/class/mem", pfad), f"{pfad}/subsystem")
        verweis(os.path.relpath(pfad, f"{w}/sys/dev/char"), f"{w}/sys/dev/char/{os.major(rdev)}:{os.minor(rdev)}")
        os.symlink("/dev/null", f"{w}/dev/null")


def main():
    argumente = argparse.ArgumentParser()
    argumente.add_argument("--bau", required=True)
    argumente.add_argument("--quellen", required=True)
    a = argumente.parse_args()
    befehl = os.path.join(a.bau, "tools", "ostra-com", "ostra-com")
    if not os.access(befehl, os.X_OK):
        print(f"FAIL: {befehl} is missing")
        return 1

    arbeit = tempfile.mkdtemp(prefix="ostra-com.")
    os.chmod(arbeit, 0o755)
    try:
        return ablauf(befehl, arbeit)
    finally:
        shutil.rmtree(arbeit, ignore_errors=True)


def ablauf(befehl, arbeit):
    wurzel = f"{arbeit}/wurzel"
    programm = f"{arbeit}/programm"
    os.makedirs(f"{programm}/dosdevices")
    os.makedirs(f"{programm}/kunde")
    with open(f"{programm}/kunde/kunde.ini", "wb") as f:
        f.write(b"; vom Kunden\r\n[Seriell]\r\n comdaten = \"|2|9600|n,8,1|\"\r\n[SERIELL]\r\nComDaten=|7|\r\n")
    dos = f"{programm}/dosdevices"

    m = Maschine(wurzel)
    enden = [pty() for _ in range(5)]
    ftdi, acm, ohne_uart, konsole, fremd = (e[2] for e in enden)
    usb_ftdi = "pci0000:00/0000:00:14.0/usb1/1-2"
    m.tty("ttyUSB0", ftdi, usb_ftdi, "ftdi_sio",
          usb={"idVendor": "0403", "idProduct": "6001", "manufacturer": "FTDI",
               "product": "FT232R USB UART", "serial": 'A1"2*'})
    m.tty("ttyACM0", acm, "pci0000:00/0000:00:14.0/usb1/1-3", "cdc_acm",
          usb={"idVendor": "1a86", "idProduct": "55d3", "manufacturer": "Acme", "product": "Modem"})
    m.tty("ttyS3", ohne_uart, "pnp0/00:05", "serial", uart=False)
    # An attribute that is a FIFO is not read: it would never give its line.
    os.mkfifo(f"{wurzel}/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/serial")
    m.konsole("tty0", konsole)
    m.null()
    by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12-if00-port0"
    by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"
    acm_id = "/dev/serial/by-id/usb-Acme_Modem-if00"
    os.symlink("../../ttyUSB0", wurzel + by_id)
    os.symlink("../../ttyUSB0", wurzel + by_path)
    os.symlink("../../ttyACM0", wurzel + acm_id)
    schreibe(f"{wurzel}/dev/datei", "kein Gerät")
    # The machine's own console and a virtual terminal, by their device numbers; only looked at.
    os.symlink("/dev/console", f"{wurzel}/dev/console")
    os.symlink("/dev/tty1", f"{wurzel}/dev/tty1")

    # The system's texts are English unless a test asks for a language.
    englisch = dict(os.environ, LC_ALL="C.UTF-8")
    englisch.pop("LANGUAGE", None)

    def com(*args, benutzer=None, programm=programm, umgebung=englisch):
        aufruf = [befehl, "--programm", programm, "--wurzel", wurzel, *args]
        if benutzer is not None:
            aufruf = ["setpriv", f"--reuid={benutzer}", f"--regid={benutzer}", "--clear-groups", *aufruf]
        r = subprocess.run(aufruf, capture_output=True, text=True, timeout=30, env=umgebung)
        return r.returncode, r.stdout, r.stderr

    # --- version, help, wrong use -----------------------------------------------------------
    for args, status, muster in [
        (["--version"], 0, "ostra-com "),
        (["--help"], 0, "set comN"),
        ([], 2, "list, set"),
        (["--kaputt", "list"], 2, "unbekannte Option --kaputt"),
        (["--kaputt=1", "list"], 2, "unbekannte Option --kaputt "),
        (["list", "zuviel"], 2, "list: zu viele Argumente ab „zuviel“ (ostra-com list)"),
        (["set", "com1"], 2, "set: kein Gerät angegeben (ostra-com set comN GERÄT)"),
        (["set"], 2, "set: kein Anschluss und kein Gerät angegeben"),
        (["set", "com1", "ttyUSB0", "x"], 2, "set: zu viele Argumente ab „x“"),
        (["remove"], 2, "remove: kein Anschluss angegeben (ostra-com remove comN)"),
        (["entfernen", "com1"], 2, "unbekannter Befehl „entfernen“"),
        (["--programm"], 2, "--programm braucht ein Verzeichnis"),
        (["--programm=", "list"], 2, "--programm braucht ein Verzeichnis"),
        (["--wurzel"], 2, "--wurzel braucht ein Verzeichnis"),
        (["--", "--help"], 2, "unbekannter Befehl „--help“"),
        # The program directory comes before everything else the command does.
        (["--programm", f"{arbeit}/gibtsnicht", "list"], 3, f"Programmverzeichnis {arbeit}/gibtsnicht:"),
        (["--programm=/etc/hostname", "set", "com1", "ttyUSB0"], 3, "Programmverzeichnis /etc/hostname:"),
    ]:
        r = subprocess.run([befehl, *args], capture_output=True, text=True, timeout=30, env=englisch)
        pruefe(r.returncode == status and muster in r.stdout + r.stderr,
               f"ostra-com {' '.join(args)} -> {status}, '{muster}'", r.stdout + r.stderr)
    # getopt_long's forms: --name=value, options after the command, "--" before it.
    for args in (["--programm=" + programm, "--wurzel=" + wurzel, "list"],
                 ["list", "--programm", programm, "--wurzel", wurzel],
                 ["--programm", programm, "--wurzel", wurzel, "--", "list"]):
        r = subprocess.run([befehl, *args], capture_output=True, text=True, timeout=30, env=englisch)
        pruefe(r.returncode == 0 and f"Zuordnungen in {programm}/dosdevices" in r.stdout,
               f"ostra-com {' '.join(a.replace(arbeit, '…') for a in args)} lists", r.stdout + r.stderr)

    # --- list before anything is mapped; the test holds the FTDI port with flock ---------
    # A stranger in a devpts of its own holds a terminal of the FTDI port's number: he holds
    # another terminal, not this one.
    halter = os.open(ftdi, os.O_RDWR | os.O_NOCTTY)
    fcntl.flock(halter, fcntl.LOCK_EX | fcntl.LOCK_NB)
    fremder = fremder_mit_gleicher_nummer(ftdi)
    if fremder is None:
        print("SKIP: a private devpts in a mount namespace of its own is not allowed here")
    status, aus, fehl = com("list")
    block = aus.split("/dev/ttyUSB0", 1)[1].split("\n  /dev/", 1)[0] if "/dev/ttyUSB0" in aus else ""
    pruefe(status == 0 and "ftdi_sio, USB 0403:6001 FTDI FT232R USB UART, Seriennummer A1\"2*" in block
           and f"by-id:      {by_id}" in block and f"by-path:    {by_path}" in block,
           "list: the FTDI adapter with driver, USB maker, product, serial number and both stable names", aus + fehl)
    pruefe(f"belegt:     {os.getpid()} " in block and "flock" in block and "offen" in block,
           "list: who holds the port (open and flock)", block)
    if fremder is not None:
        pruefe(f" {fremder.pid} " not in block, "list: a terminal of the same number in another devpts is "
               "another terminal", block)
        fremder.stdin.close()
        fremder.wait(10)
    pruefe("Zugriff:    ja" in block, "list: this user may open the port", block)
    pruefe("/dev/ttyACM0  (cdc_acm, USB 1a86:55d3 Acme Modem)" in aus and acm_id in aus,
           "list: the CDC modem without a serial number", aus)
    pruefe("ttyS3" not in aus and "tty0" not in aus,
           "list leaves out the 8250 port without a UART and the console", aus)
    pruefe("keine (COMn ist dann /dev/ttyS{n-1})" in aus, "list: no mappings yet", aus)
    pruefe("kunde.ini (ComDaten=|2|9600|n,8,1|): COM2 = /dev/ttyS1 (kein Verweis" in aus,
           "list: the module's port from the first [SERIELL] of kunde.ini, any case, quotes removed", aus)
    pruefe("ModemManager" not in aus, "list says nothing of ModemManager where it is not installed", aus)

    # --- set: the by-id name is preferred and said ---------------------------------------
    status, aus, fehl = com("set", "com2", "/dev/ttyUSB0")
    pruefe(status == 0 and os.readlink(f"{dos}/com2") == by_id and
           f"beständigen Namen {by_id} statt /dev/ttyUSB0" in aus,
           "set com2 /dev/ttyUSB0 links the by-id name and says so", aus + fehl)
    pruefe("innerhalb von zwei Sekunden von selbst" in aus and "Reset" not in aus,
           "set says that a running module picks the new mapping up by itself", aus)
    pruefe(sorted(os.listdir(dos)) == ["com2"], "set leaves no temporary entry", str(os.listdir(dos)))
    status, aus, fehl = com("list")
    pruefe(f"COM2 -> {by_id} = {ftdi}  seriell, Zugriff ja" in aus and f"belegt von {os.getpid()} " in aus and
           "zugeordnet: COM2" in aus and
           f"COM2 = {programm}/dosdevices/com2 -> {ftdi}" in aus,
           "list shows COM2 resolved to the adapter, on the device and as the module's port", aus)

    # A link in dosdevices is replaced, never written through.
    opfer = f"{arbeit}/opfer"
    schreibe(opfer, "bleibt")
    os.remove(f"{dos}/com2")
    os.symlink(opfer, f"{dos}/com2")
    status, aus, fehl = com("set", "COM2", "ttyACM0")
    pruefe(status == 0 and os.readlink(f"{dos}/com2") == acm_id and open(opfer).read() == "bleibt\n"
           and f"Vorher: COM2 -> {opfer}" in aus,
           "set COM2 ttyACM0 (any case, short name) replaces the old link and leaves its target alone", aus + fehl)
    status, aus, fehl = com("set", "com9", by_id)
    pruefe(status == 0 and os.readlink(f"{dos}/com9") == by_id and "statt" not in aus,
           "set with a by-id name keeps it", aus + fehl)
    os.symlink("/dev/pts", f"{wurzel}/dev/pts")
    status, aus, fehl = com("set", "com4", fremd)
    pruefe(status == 0 and os.readlink(f"{dos}/com4") == fremd and "(pty)" in aus,
           "set accepts a bare pseudo-terminal (no entry in sysfs)", aus + fehl)
    os.remove(f"{dos}/com4")

    # --- refusals -------------------------------------------------------------------------
    schreibe(f"{dos}/com1", "eine Datei")
    for args, erwartet, muster in [
        (["set", "com3", "/dev/null"], 4, "keine serielle Schnittstelle (Zeichengerät 1:3 der Klasse „mem“)"),
        (["set", "com3", "/dev/datei"], 4, "keine serielle Schnittstelle (gewöhnliche Datei)"),
        (["set", "com3", "/dev/ttyS3"], 4, "kein UART"),
        (["set", "com3", "/dev/console"], 4, "/dev/console: keine serielle Schnittstelle (Systemkonsole 5:1)"),
        (["set", "com3", "/dev/tty1"], 4, "/dev/tty1: keine serielle Schnittstelle (virtuelles Terminal 4:1)"),
        (["set", "com3", "/dev/ttyUSB9"], 3, "No such file"),
        (["set", "com0", "/dev/ttyUSB0"], 2, "kein Anschluss"),
        (["set", "com256", "/dev/ttyUSB0"], 2, "kein Anschluss"),
        (["set", "com01", "/dev/ttyUSB0"], 2, "kein Anschluss"),
        (["set", "lpt1", "/dev/ttyUSB0"], 2, "kein Anschluss"),
        (["set", "com1", "/dev/ttyUSB0"], 4, "ist kein Verweis: nicht ersetzt"),
        (["remove", "com1"], 4, "ist kein Verweis: nicht entfernt"),
        (["remove", "com5"], 3, "nicht zugeordnet"),
        (["remove", "com"], 2, "kein Anschluss"),
    ]:
        status, aus, fehl = com(*args)
        pruefe(status == erwartet and muster in fehl and not os.path.lexists(f"{dos}/com3"),
               f"{' '.join(args)} -> {erwartet} ({muster})", f"status {status}: {aus}{fehl}")
    pruefe(open(f"{dos}/com1").read() == "eine Datei\n", "a file named com1 stays as it was")

    # Names in any case, as the module finds them: COM1 is COM1's mapping; of two spellings the
    # module takes the first in byte order, and the other is named as unused.
    os.remove(f"{dos}/com1")
    os.symlink(by_id, f"{dos}/COM1")
    os.symlink(acm_id, f"{dos}/Com1")
    status, aus, fehl = com("list")
    pruefe(f"COM1 -> {by_id} = {ftdi}  seriell" in aus and "Com1: wird nicht verwendet, das Modul öffnet COM1" in aus,
           "list: a mapping in capitals is used, a second spelling beside it is named as unused", aus)
    status, aus, fehl = com("set", "com1", "ttyACM0")
    pruefe(status == 0 and os.readlink(f"{dos}/COM1") == acm_id and not os.path.lexists(f"{dos}/com1"),
           "set replaces the mapping the module opens, in its spelling", aus + fehl)
    os.remove(f"{dos}/COM1")
    os.remove(f"{dos}/Com1")

    # --- remove ----------------------------------------------------------------------------
    status, aus, fehl = com("remove", "com9")
    pruefe(status == 0 and not os.path.lexists(f"{dos}/com9") and "jetzt /dev/ttyS8" in aus and
           "von selbst" in aus, "remove com9 takes the link away", aus + fehl)

    # --- a program directory without dosdevices/ -------------------------------------------
    # set makes it with the rules of the installation's shared folders: the group and mode of
    # kunde/ beside it (here as the package leaves them: setgid, group-writable).
    neu = f"{arbeit}/ohne-dosdevices"
    os.makedirs(f"{neu}/kunde")
    gruppe = grp.getgrnam("dialout").gr_gid if os.geteuid() == 0 else os.getegid()
    os.chown(f"{neu}/kunde", -1, gruppe)
    os.chmod(f"{neu}/kunde", 0o2770)
    status, aus, fehl = com("list", programm=neu)
    pruefe(status == 0 and not os.path.lexists(f"{neu}/dosdevices"), "list makes no dosdevices/", aus + fehl)
    status, aus, fehl = com("set", "com1", "ttyUSB0", programm=neu)
    info = os.lstat(f"{neu}/dosdevices") if os.path.lexists(f"{neu}/dosdevices") else None
    pruefe(status == 0 and info is not None and (info.st_mode & 0o7777) == 0o2770 and info.st_gid == gruppe and
           os.readlink(f"{neu}/dosdevices/com1") == by_id and f"Angelegt: {neu}/dosdevices" in aus,
           "set makes the missing dosdevices/ with kunde/'s group and mode, and maps the port", aus + fehl +
           (f" mode {oct(info.st_mode)} gid {info.st_gid}" if info else ""))
    # Without kunde/ the shared folders' rule itself: setgid and writable for the group.
    kahl = f"{arbeit}/kahl"
    os.makedirs(kahl)
    status, aus, fehl = com("set", "com1", "ttyUSB0", programm=kahl)
    info = os.lstat(f"{kahl}/dosdevices") if os.path.lexists(f"{kahl}/dosdevices") else None
    pruefe(status == 0 and info is not None and (info.st_mode & 0o7777) in (0o2775, 0o755),
           "without kunde/ the new dosdevices/ is 2775 (0755 where the group ostra cannot be given)",
           aus + fehl + (f" mode {oct(info.st_mode)}" if info else ""))

    # --- the system's texts in the user's language -----------------------------------------
    # The German locale is made for the test alone (LOCPATH); the texts are libc's own.
    orte = f"{arbeit}/locales"
    os.makedirs(orte)
    gebaut = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", f"{orte}/de_DE.UTF-8"],
                            capture_output=True, text=True)
    if os.path.isdir(f"{orte}/de_DE.UTF-8"):
        for sprache in ({"LANG": "de_DE.UTF-8"}, {"LC_MESSAGES": "de_DE.UTF-8", "LC_CTYPE": "C"}):
            umgebung = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
            umgebung.update(sprache, LOCPATH=orte)
            status, aus, fehl = com("set", "com3", "/dev/ttyUSB9", umgebung=umgebung)
            pruefe(status == 3 and "/dev/ttyUSB9: Datei oder Verzeichnis nicht gefunden" in fehl,
                   f"the system's texts follow the locale ({', '.join(f'{k}={v}' for k, v in sprache.items())})",
                   fehl)
    else:
        print("SKIPPED: localedef could not make de_DE.UTF-8:", gebaut.stderr.strip())

    # --- ModemManager ------------------------------------------------------------------------
    schreibe(f"{wurzel}/usr/sbin/ModemManager", "")
    regeln = f"{wurzel}/etc/udev/rules.d"
    os.makedirs(regeln)
    regel = f"{regeln}/70-ostra-empfang-com2.rules"
    if os.geteuid() == 0:
        status, aus, fehl = com("set", "com2", "ttyUSB0")
        text = open(regel).read() if os.path.exists(regel) else ""
        pruefe(status == 0 and
               'ACTION!="remove", SUBSYSTEM=="tty", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", '
               'ATTRS{serial}=="A1?2?", ENV{ID_MM_DEVICE_IGNORE}="1"\n' in text and
               'SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ATTR{idVendor}=="0403", ATTR{idProduct}=="6001", '
               'ATTR{serial}=="A1?2?", ENV{ID_MM_DEVICE_IGNORE}="1"\n' in text and
               "ModemManager lässt COM2 in Ruhe" in aus,
               "as root, set writes the udev rule that keeps ModemManager away (quote and star as '?')",
               aus + fehl + text)
        pruefe([n for n in os.listdir(regeln) if n.startswith(".")] == [], "no temporary rule file is left")
        status, aus, fehl = com("set", "com3", "ttyACM0")
        text = open(f"{regeln}/70-ostra-empfang-com3.rules").read()
        pruefe("keine Seriennummer" in text and "serial" not in text.split("\n", 3)[3] and
               'ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="55d3", ENV{ID_MM_DEVICE_IGNORE}="1"' in text,
               "the rule for an adapter without a serial number matches maker and product and says so", text)
        status, aus, fehl = com("remove", "com3")
        pruefe(status == 0 and not os.path.exists(f"{regeln}/70-ostra-empfang-com3.rules"),
               "remove as root takes the rule away as well", aus + fehl)
    else:
        print("SKIPPED: writing the udev rule needs root")

    # --- what ostra-com prints is data ----------------------------------------------------
    # A member plants escape sequences (a window title, a cleared screen, an OSC 52 write to
    # the clipboard), a C1 CSI in UTF-8 and a byte that is no UTF-8 in a link target, in
    # ComDaten and in an argument; whatever line shows them shows them escaped.
    gift = b"\x1b]0;TITEL\x07\x1b[2J\x1b]52;c;Z2lmdA==\x07\xc2\x9b31m\xe4\\"
    vergiftet = f"{arbeit}/vergiftet"
    os.makedirs(f"{vergiftet}/dosdevices")
    os.makedirs(f"{vergiftet}/kunde")
    os.symlink(b"/dev/ttyUSB" + gift, f"{vergiftet}/dosdevices/com1".encode())
    with open(f"{vergiftet}/kunde/kunde.ini", "wb") as f:
        f.write(b"[SERIELL]\r\nComDaten=|1" + gift + b"|9600|n,8,1|\r\n")
    roh = b""
    for args in (["list"], ["set", b"com2", b"/dev/" + gift], ["set", b"com" + gift, b"ttyUSB0"],
                 ["remove", b"com3" + gift]):
        r = subprocess.run([befehl, "--programm", vergiftet, "--wurzel", wurzel, *args],
                           capture_output=True, timeout=30, env=englisch)
        roh += r.stdout + r.stderr
    steuer = sorted({b for b in roh if (b < 0x20 and b != 0x0A) or b == 0x7F})
    pruefe(not steuer and b"\xc2\x9b" not in roh and b"\xe4" not in roh.replace(b"\xc3\xa4", b""),
           "no control byte, no C1 control and no invalid UTF-8 reaches the terminal", repr(steuer))
    escaped = b"\\x1b]0;TITEL\\x07\\x1b[2J\\x1b]52;c;Z2lmdA==\\x07\\xc2\\x9b31m\\xe4\\\\"
    pruefe(roh.count(escaped) >= 4, "list, set and remove show what they found escaped, as \\x1b",
           roh.decode("utf-8", "replace"))

    # --- another user ---------------------------------------------------------------------
    if os.geteuid() == 0 and shutil.which("setpriv"):
        niemand = pwd.getpwnam("nobody").pw_uid
        os.chmod(arbeit, 0o755)
        os.chmod(programm, 0o755)
        os.chmod(dos, 0o755)
        status, aus, fehl = com("set", "com5", "ttyACM0", benutzer=niemand)
        pruefe(status == 5 and "Gruppe ostra" in fehl and not os.path.lexists(f"{dos}/com5"),
               "without write access to dosdevices set ends with 5 and names the ostra group", aus + fehl)
        pruefe(status == 5 and "sudo ostra-com set com5" not in aus, "nothing else is done after the refusal")
        status, aus, fehl = com("remove", "com2", benutzer=niemand)
        pruefe(status == 5 and os.path.lexists(f"{dos}/com2"), "remove without write access ends with 5", fehl)

        # The adapter belongs to dialout; nobody is not a member.
        dialout = grp.getgrnam("dialout").gr_gid
        os.chown(acm, 0, dialout)
        os.chmod(acm, 0o660)
        status, aus, fehl = com("list", benutzer=niemand)
        block = aus.split("/dev/ttyACM0", 1)[1].split("\n  /dev/", 1)[0]
        pruefe("Zugriff:    nein: nobody ist nicht in der Gruppe dialout (sudo adduser nobody dialout" in block,
               "list tells another user that dialout membership is missing", block)

        # A dosdevices that is another user's link is not followed, also not by root.
        fremdes = f"{arbeit}/fremd"
        os.makedirs(f"{fremdes}/ziel")
        os.symlink(f"{fremdes}/ziel", f"{fremdes}/dosdevices")
        os.lchown(f"{fremdes}/dosdevices", niemand, niemand)
        r = subprocess.run([befehl, "--programm", fremdes, "--wurzel", wurzel, "set", "com1", "ttyUSB0"],
                           capture_output=True, text=True, timeout=30)
        pruefe(r.returncode == 1 and "wird nicht gefolgt" in r.stderr and os.listdir(f"{fremdes}/ziel") == [],
               "dosdevices as another user's link is not followed", r.stdout + r.stderr)

        # Without root, the rule is shown, not written.
        os.chmod(dos, 0o777)
        status, aus, fehl = com("set", "com6", "ttyUSB0", benutzer=niemand)
        pruefe(status == 0 and "sudo ostra-com set com6" in aus and 'ENV{ID_MM_DEVICE_IGNORE}="1"' in aus and
               not os.path.exists(f"{regeln}/70-ostra-empfang-com6.rules"),
               "as another user set prints the udev rule and how to write it", aus + fehl)
    else:
        print("SKIPPED: the checks as another user need root and setpriv")

    # A Windows installation's DOSDEVICES/COM2 as a relative link: read from the folder it
    # stands in, as the module opens it.
    gross = f"{arbeit}/gross"
    os.makedirs(f"{gross}/DOSDEVICES")
    schreibe(f"{gross}/KUNDE/KUNDE.INI", "[SERIELL]\r\nComDaten=|2|9600|n,8,1|\r")
    os.symlink(os.path.relpath(ftdi, f"{gross}/DOSDEVICES"), f"{gross}/DOSDEVICES/COM2")
    r = subprocess.run([befehl, "--programm", gross, "list"], capture_output=True, text=True, timeout=30)
    zeile = next((z for z in r.stdout.splitlines() if z.startswith("  COM2 -> ")), "")
    pruefe(r.returncode == 0 and f" = {ftdi}  " in zeile and "fehlt" not in zeile,
           "a relative link in DOSDEVICES/ leads where the module's open goes", r.stdout + r.stderr)
    # Its texts name the folder as it is spelt there.
    schreibe(f"{gross}/DOSDEVICES/COM4", "keine Verknüpfung")
    texte = ""
    for args in (["list"], ["set", "com4", ftdi], ["remove", "com4"], ["remove", "com3"]):
        r = subprocess.run([befehl, "--programm", gross, *args], capture_output=True, text=True, timeout=30)
        texte += r.stdout + r.stderr
    pruefe(f"{gross}/DOSDEVICES/COM4 ist kein Verweis: nicht ersetzt" in texte and
           f"{gross}/DOSDEVICES/COM4 ist kein Verweis: nicht entfernt" in texte and
           "COM4: DOSDEVICES/COM4 ist kein Verweis" in texte and f"({gross}/DOSDEVICES/com3: " in texte and
           "dosdevices" not in texte.replace("DOSDEVICES", ""),
           "ostra-com names DOSDEVICES/ as the installation spells it", texte)

    for e in enden:
        os.close(e[0])
        os.close(e[1])
    os.close(halter)
    if FEHLER:
        print(f"FAIL: {len(FEHLER)} checks failed")
        return 1
    print("PASS: ostra-com lists, maps and refuses as it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
