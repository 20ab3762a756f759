"""A helper program of an end-to-end test that reports what happens one line at a time on its
stdout and takes commands on its stdin, one a line."""

import re
import subprocess
import threading
import time


class Helfer:
    def __init__(self, befehl, **popen):
        self.zeilen = []
        self._bedingung = threading.Condition()
        self.prozess = subprocess.Popen(befehl, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        bufsize=1, **popen)
        self._leser = threading.Thread(target=self._lesen, daemon=True)
        self._leser.start()

    def _lesen(self):
        for zeile in self.prozess.stdout:
            with self._bedingung:
                self.zeilen.append(zeile.rstrip("\n"))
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

    def seit(self, ab):
        with self._bedingung:
            return list(self.zeilen[ab:])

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
            except BrokenPipeError:
                pass
