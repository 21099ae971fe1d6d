"""The test terminal: xterm in a UTF-8 locale running harness/relay.py,
which puts the terminal in raw mode and hands every byte it receives to
the test through a pipe, as the terminal sent it (Enter is "\\r", Tab
"\\t", F1 "\\x1bOP").

The test ends each text with a key whose escape sequence no text contains,
so that what arrived for one text is known to be complete without waiting:
F1 for glimwerk, Delete for _Glimwerk (whose "." presses key code 46,
Delete)."""

import os
import select
import subprocess
import sys
import tempfile

from harness.clients import HANG_GUARD, LineReader, Stuck, wait_until

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
F1 = b"\x1bOP"
DELETE = b"\x1b[3~"
END_KEY = "."  # what a _Glimwerk script passes to press Delete
# Where the terminal stands on the screen; a point inside it, for the
# pointer: with no window manager, keys go to the window under the pointer.
GEOMETRY = "60x8+0+0"
INSIDE = (40, 30)


class Terminal:
    centre = INSIDE

    def __init__(self, xterm="xterm", end=F1):
        self.end = end
        self.folder = tempfile.TemporaryDirectory(prefix="glimwerk-xterm-")
        fifo = os.path.join(self.folder.name, "received")
        os.mkfifo(fifo)
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XMODIFIERS", None)  # no input method between the keys and the terminal
        self.process = subprocess.Popen(
            [xterm, "-u8", "-geometry", GEOMETRY, "-fa", "DejaVu Sans Mono", "-fs", "11",
             "-xrm", "*inputMethod: none", "-e", sys.executable, RELAY, fifo],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        # Not blocking: a terminal that fails to start must not hang the test.
        self.received = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        wait_until(self.relay_opened, "the terminal's program to start")
        os.set_blocking(self.received, True)
        self.stream = os.fdopen(self.received, "rb", buffering=0)
        self.reader = LineReader(self.stream, "the terminal")
        if (line := self.reader.line()) != "ready":
            raise Stuck(f"terminal: expected 'ready', got {line!r}")

    def relay_opened(self):
        if self.process.poll() is not None:
            raise Stuck(f"xterm ended: {self.process.stderr.read().decode(errors='replace')[-300:]!r}")
        return bool(select.select([self.received], [], [], 0.05)[0])

    def text(self):
        """The bytes received up to the next end key, decoded as UTF-8."""
        reader = self.reader

        def complete():
            if self.end in reader.buffer:
                return True
            if select.select([reader.fd], [], [], 0.05)[0]:
                reader.buffer += os.read(reader.fd, 65536)
            return self.end in reader.buffer
        wait_until(complete, "the terminal to receive the end key after the text")
        text, _, reader.buffer = reader.buffer.partition(self.end)
        return text.decode("utf-8", errors="backslashreplace")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(HANG_GUARD)
        self.stream.close()
        self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
