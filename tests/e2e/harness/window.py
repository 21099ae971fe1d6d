"""The test window: a real X client (examples/typing-window.tcl under wish)
with a text area, which reports the text it received and the clicks on it
in its own pixels."""

import os
import re
import subprocess

from harness.clients import HANG_GUARD, LineReader, Stuck

WINDOW = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "typing-window.tcl")
ESCAPES = {"\\\\": "\\", "\\n": "\n", "\\r": "\r", "\\t": "\t"}


def unescape(text):
    """The window's report of its text, as the text itself."""
    return re.sub(r"\\[\\nrt]", lambda m: ESCAPES[m.group(0)], text)


class Window:
    def __init__(self, wish):
        self.process = subprocess.Popen([wish, WINDOW], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.reader = LineReader(self.process.stdout, "the window")
        word, *geometry = self.reader.line().split()
        if word != "ready":
            raise Stuck(f"window: expected 'ready', got {word!r}")
        self.left, self.top, self.width, self.height = map(int, geometry)

    def report(self):
        """(the text in the text area, [(button, x, y) of each click])"""
        self.process.stdin.write(b"report\n")
        self.process.stdin.flush()
        text, clicks = None, []
        while (line := self.reader.line()) != "end":
            if line.startswith("text "):
                text = unescape(line[len("text "):])
            else:
                _, button, x, y = line.split()
                clicks.append((int(button), int(x), int(y)))
        return text, clicks

    def clear(self):
        """Empties the text area and forgets the clicks."""
        self.process.stdin.write(b"clear\n")
        self.process.stdin.flush()
        if (line := self.reader.line()) != "cleared":
            raise Stuck(f"window: expected 'cleared', got {line!r}")

    def close(self):
        self.process.stdin.close()
        self.process.wait(HANG_GUARD)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(HANG_GUARD)
