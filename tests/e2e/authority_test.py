"""The authority file, against an Xvfb started with -auth, so that a cookie
is really needed. With a valid file the script connects and its keys arrive,
the first and the last. With XAUTHORITY naming /dev/zero, a FIFO nobody
writes to, a directory, a file of 100 MB of zero bytes before the right
entry, or a file with a wrong cookie, it does not connect: every call still
returns in time, nothing is printed, and glimwerk's ready() says why."""

import os
import subprocess
import tempfile

import pytest

from harness import authority
from harness.clients import HANG_GUARD, Observer, kinds
from harness.functions import ALL_CALLS
from harness.survival import survives
from harness.xvfb import Xvfb

# Every function, between a first key and a last one; the table has funcUp
# before funcDown, so the key funcDown pressed is let go at the end.
CALLS = ['g.keyDown("a")', 'g.keyUp("a")', *ALL_CALLS, "g.funcUp('{')", 'g.keyDown("z")', 'g.keyUp("z")']

READY = 'local w = require "glimwerk" local ok, why = w.ready() io.write(tostring(ok), " ", tostring(why))'

NO_COOKIE = "Authorization required, but no authorization protocol specified"


class Guarded:
    """An Xvfb that lets in only the clients that bring its cookie."""

    def __init__(self, folder):
        self.folder = folder
        self.cookie = authority.new_cookie()
        server_file = os.path.join(folder, "server")
        with open(server_file, "wb") as f:
            f.write(authority.for_server(self.cookie))
        self.server = Xvfb("800x600", options=("-auth", server_file))
        self.display = self.server.display

    def entry(self, cookie=None):
        return authority.for_display(self.server.number, cookie or self.cookie)


@pytest.fixture(scope="module")
def guarded():
    with tempfile.TemporaryDirectory() as folder:
        guarded = Guarded(folder)
        try:
            yield guarded
        finally:
            guarded.server.stop()


def written(guarded, name, data=b"", zeros=0):
    path = os.path.join(guarded.folder, name)
    with open(path, "wb") as f:
        f.truncate(zeros)
        f.seek(zeros)
        f.write(data)
    return path


def fifo(guarded, name):
    path = os.path.join(guarded.folder, name)
    os.mkfifo(path)
    return path


def directory(guarded, name):
    path = os.path.join(guarded.folder, name)
    os.mkdir(path)
    return path


# (the authority file a row makes, the server's reason for refusing, what the
# message adds about the file: "{}" stands for its path); no reason: it connects.
FILES = [
    (lambda g: written(g, "valid", g.entry()), None, None),
    (lambda g: "/dev/zero", NO_COOKIE, " (no cookie sent: {} is not a regular file)"),
    (lambda g: fifo(g, "fifo"), NO_COOKIE, " (no cookie sent: {} is not a regular file)"),
    (lambda g: directory(g, "folder"), NO_COOKIE, " (no cookie sent: {} is not a regular file)"),
    (lambda g: written(g, "zeros", g.entry(), zeros=100 << 20), NO_COOKIE,
     " (no cookie sent: {} is larger than 1 MiB)"),
    (lambda g: written(g, "wrong", g.entry(authority.new_cookie())), "Invalid MIT-MAGIC-COOKIE-1 key", ""),
]
FILE_IDS = ["a valid file", "/dev/zero", "a FIFO with no writer", "a directory",
            "100 MB of zero bytes before the right entry", "a wrong cookie"]


@pytest.mark.parametrize("make, reason, note", FILES, ids=FILE_IDS)
def test_authority_file(lua, options, guarded, make, reason, note):
    path = make(guarded)
    env = {"XAUTHORITY": path}
    with Observer(options.observer, guarded.display, {"XAUTHORITY": written(guarded, "observer", guarded.entry())}) \
            as observer:
        observer.mark()
        survives(lua, guarded.display, CALLS, env)
        keys = [e for e in kinds(observer.mark().events) if e.startswith("key")]
        said = subprocess.run(lua.command(READY), env=dict(lua.environment(guarded.display), **env),
                              capture_output=True, timeout=HANG_GUARD)
        assert (said.returncode, said.stderr) == (0, b""), "the ready() script"
        if reason is None:
            assert said.stdout == b"true nil", "ready()"
            assert keys[:2] == ["key press a", "key release a"], "the first key"
            assert keys[-2:] == ["key press z", "key release z"], "the last key"
        else:
            expected = f"cannot connect to {guarded.display}: the server refused the connection: " \
                       f"{reason}{note.format(path)}"
            assert said.stdout.decode() == f"false {expected}", "ready() says why"
            assert keys == [], "nothing arrived"
        assert observer.stop().held == [], "nothing left down"
