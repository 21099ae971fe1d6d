"""A second real X client that turns keys into text: xterm in a UTF-8 locale,
its terminal in raw mode, whatever it gets written to a file. Without a
window manager the keys go to the window under the pointer, so a script
aims at `centre` first."""

import os
import subprocess
import tempfile

from harness.clients import HANG_GUARD, Stuck, wait_until

# What xterm sends for the Delete key ("." as a key code): a script types it
# last, so that the test knows when everything before it has arrived.
END = "\x1b[3~"
END_KEY = "."


class Terminal:
    LEFT, TOP = 0, 0
    COLUMNS, ROWS = 80, 4

    def __init__(self, bystander):
        self.folder = tempfile.TemporaryDirectory(prefix="glimwerk-xterm-")
        self.received = os.path.join(self.folder.name, "received")
        reader = f"stty raw -echo && exec cat > {self.received}"
        self.process = subprocess.Popen(
            ["xterm", "-geometry", f"{self.COLUMNS}x{self.ROWS}+{self.LEFT}+{self.TOP}", "-fa", "DejaVu Sans Mono",
             "-u8", "-e", "sh", "-c", reader],
            env=dict(os.environ, LC_ALL="C.UTF-8"), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.centre = (self.LEFT + 20, self.TOP + 20)
        wait_until(lambda: os.path.exists(self.received) and bystander.window_at(*self.centre) != 0,
                   "xterm's window and its reader")

    def text(self):
        """What arrived up to the END sequence (waited for), decoded."""
        def ended():
            with open(self.received, "rb") as received:
                return END.encode() in received.read()
        try:
            wait_until(ended, "the end of the text in xterm")
        except Stuck:
            pass  # what did arrive is compared, and shows the fault
        with open(self.received, "rb") as received:
            return received.read().decode(errors="replace").split(END)[0]

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(HANG_GUARD)
        self.folder.cleanup()
