"""Xvfb 21.1 corrupts its heap when an XRecord client records device events
while one connection sends XTest input and then changes the keymap. A script
presses keys the default keymap lacks, each after other input, while the
record client records; afterwards the server must still answer and, when
asked to end, exit 0 rather than abort.

A fresh Xvfb's first XTest key press switches the core keyboard over to the
XTest device, which the server announces like a keymap change: after other
input on the same connection it trips the same fault whatever the library
does. One key press before the recording starts takes that out of the way.

with-xvfb's server is not a child of this process, so its exit status cannot
be read here: the test runs its own server, named in the pidfile so that
with-xvfb ends it should the test not get that far."""

import os
import subprocess
import tempfile

import pytest

from harness.clients import HANG_GUARD, ReadyProcess
from harness.xvfb import Xvfb

# Keys bound to spare keycodes (F15, F13, F14, Select, Execute, KP_0), then
# letters the keymap has; a move before each key puts input ahead of it.
KEYS = "~|})+`akz"

FIRST_KEY = 'g.keyDown("a") g.keyUp("a")'

SCRIPT = f"""
g.moveAbs(20000, 20000) g.leftDown() g.leftUp() g.moveRel(5, 5) g.rightDown() g.rightUp()
for c in ("{KEYS}"):gmatch(".") do
  g.moveRel(3, -2)
  g.keyDown(c) g.keyUp(c)
end
g.moveAbs(40000, 30000) g.leftDown() g.leftUp()
"""


class RecordClient(ReadyProcess):
    """The record client on `display`, recording from its "ready" on."""

    def __init__(self, path, display):
        super().__init__([path], "the record client", display)

    def stop(self):
        """Closes its stdin; returns its exit status, the events it recorded
        and what it wrote to stderr."""
        try:
            out, err = self.process.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.abandon()
            return "still running", [], b""
        lines = (self.reader.buffer + out).decode().splitlines()
        return self.process.returncode, lines, err


def count(lines, kind):
    return sum(line.startswith(kind + " ") for line in lines)


@pytest.fixture
def server(options):
    """The test's own server, named in the pidfile so that with-xvfb ends it
    should the test not get that far."""
    with tempfile.TemporaryFile() as log:
        server = Xvfb(os.environ["GLIMWERK_XVFB_SIZE"], log=log)
        with open(options.pidfile, "w") as pidfile:
            pidfile.write(str(server.pid))
        try:
            yield server
        finally:
            server.kill()
            open(options.pidfile, "w").close()


def test_recording_survives_keymap_changes(lua, options, server):
    assert lua.run(FIRST_KEY, display=server.display) == [], "the first key press"
    record = RecordClient(options.record_client, server.display)
    try:
        problems = lua.run(SCRIPT, display=server.display)
    finally:
        status, events, err = record.stop()
    assert problems == [], "the script"
    assert (status, err) == (0, b""), "record client: exit status and stderr"
    assert {kind: count(events, kind) for kind in ("key press", "key release", "button press", "button release")} \
        == {"key press": len(KEYS), "key release": len(KEYS), "button press": 3, "button release": 3}, \
        "recorded presses and releases"

    # A new client connects, records and stops: the server still serves.
    status, _, _ = RecordClient(options.record_client, server.display).stop()
    assert status == 0, "server alive afterwards: a new record client's exit status"

    # Asked to end, the server exits 0 rather than abort.
    status = server.stop(grace=HANG_GUARD)
    assert status == 0, f"server's exit status after SIGTERM; its last words: {server.last_words(2)}"
