"""The processes an end-to-end test talks to: the observer that watches the
X server from outside, Lua scripts in a real interpreter, and the native
hosts that embed Lua; and the waits on them, each ending on a condition."""

import os
import select
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

HANG_GUARD = 30.0  # seconds; reached only when something is stuck


class Stuck(AssertionError):
    """A process said nothing, ended early, or a condition never came."""


def wait_until(condition, what):
    deadline = time.monotonic() + HANG_GUARD
    while not condition():
        if time.monotonic() > deadline:
            raise Stuck(f"gave up waiting for {what}")
        time.sleep(0.01)


def screen_size():
    """The size of the server with-xvfb started, as (width, height)."""
    width, height = os.environ["GLIMWERK_XVFB_SIZE"].split("x")
    return int(width), int(height)


class LineReader:
    """Reads lines from a child's pipe with a deadline, without blocking."""

    def __init__(self, stream, what):
        self.fd = stream.fileno()
        self.what = what
        self.buffer = b""

    def line(self, timeout=HANG_GUARD):
        while b"\n" not in self.buffer:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                raise Stuck(f"{self.what} said nothing for {timeout:.0f} s")
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise Stuck(f"{self.what} ended early")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode()


class ReadyProcess:
    """A helper program that says `ready` on its first line, then takes
    commands on stdin and answers on stdout."""

    def __init__(self, argv, what, display=None, env=None):
        env = dict(os.environ, **({"DISPLAY": display} if display else {}), **(env or {}))
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.reader = LineReader(self.process.stdout, what)
        first = self.reader.line()
        if first != "ready":
            raise Stuck(f"{what}: expected 'ready', got {first!r}")

    def abandon(self):
        """For a helper whose server was killed under it."""
        self.process.kill()
        self.process.wait(HANG_GUARD)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            self.abandon()


@dataclass
class Snapshot:
    """What the observer saw between two marks, and the state at the mark."""

    events: list = field(default_factory=list)
    held: list = field(default_factory=list)
    pointer: tuple = None  # root pixels on its screen
    screen: int = None  # the screen the pointer is on


class Observer(ReadyProcess):
    """The observer (tests/e2e/observer.c) on $DISPLAY or `display`, with
    `env` added to its environment. `mark()` waits until everything the
    server processed so far was seen."""

    def __init__(self, path, display=None, env=None):
        super().__init__([path], "the observer", display, env)

    def _command(self, word, closing):
        self.process.stdin.write(f"{word}\n".encode())
        self.process.stdin.flush()
        snapshot = Snapshot()
        while (line := self.reader.line()) != closing:
            kind, _, rest = line.partition(" ")
            if kind == "held":
                snapshot.held.append(rest)
            elif kind == "pointer":
                snapshot.pointer = tuple(int(v) for v in rest.split())
            elif kind == "screen":
                snapshot.screen = int(rest)
            else:
                snapshot.events.append(line)
        return snapshot

    def mark(self):
        return self._command("mark", "mark")

    def lock_group(self, group):
        """Locks XKB group `group` (0 = the first layout of setxkbmap's list)."""
        self._command(f"group {group}", f"group {group}")

    def stop(self):
        snapshot = self._command("stop", "end")
        self.process.stdin.close()
        self.process.wait(HANG_GUARD)
        return snapshot


class Bystander(ReadyProcess):
    """The bystander (tests/e2e/bystander.c): a core client that counts the
    MappingNotify events it gets, locks keyboard groups and finds windows."""

    def __init__(self, path, display=None):
        super().__init__([path], "the bystander", display)

    def _ask(self, command):
        self.process.stdin.write(f"{command}\n".encode())
        self.process.stdin.flush()
        return self.reader.line()

    def mapping_notifies(self):
        """How many MappingNotify events came since the last call."""
        word, count = self._ask("mark").split()
        assert word == "mapping"
        return int(count)

    def window_at(self, x, y):
        """The top-level window at root position (x, y); 0 for none."""
        word, window = self._ask(f"window {x} {y}").split()
        assert word == "window"
        return int(window)

    def lock(self, group):
        answer = self._ask(f"lock {group}")
        assert answer == f"locked {group}", answer


def kinds(events):
    """'motion' for a move, else the event as the observer names it."""
    return ["motion" if e.startswith("motion") else e for e in events]


def observed(observer, last, what, count=1):
    """Marks until the observer has seen the event `last` `count` times;
    returns the kinds of all the events seen."""
    events = []

    def enough():
        events.extend(kinds(observer.mark().events))
        return events.count(last) >= count
    wait_until(enough, what)
    return events


def lua_string(text):
    """A Lua string literal of `text`'s UTF-8 bytes, every byte but letters,
    digits and the space escaped."""
    return '"' + "".join(chr(b) if chr(b).isascii() and (chr(b).isalnum() or b == 32) else f"\\{b:03d}"
                         for b in text.encode()) + '"'


class Lua:
    """Runs Lua code with `g` bound to the module (`_Glimwerk`, or the
    second module `glimwerk`), in a fresh interpreter."""

    def __init__(self, interpreter, module_dir, module="_Glimwerk"):
        self.interpreter = interpreter
        self.module_dir = module_dir
        self.module = module
        self.scripts = tempfile.TemporaryDirectory(prefix="glimwerk-e2e-")

    def environment(self, display=...):
        """The module on LUA_CPATH; DISPLAY unset for None, `display` else."""
        env = dict(os.environ, LUA_CPATH=os.path.join(self.module_dir, "?.so"))
        if display is None:
            env.pop("DISPLAY", None)
        elif display is not ...:
            env["DISPLAY"] = display
        return env

    def write(self, body):
        path = os.path.join(self.scripts.name, f"script{len(os.listdir(self.scripts.name))}.lua")
        with open(path, "w") as script:
            script.write(f'local g = require "{self.module}"\n' + body + "\n")
        return path

    def command(self, body, args=()):
        return [self.interpreter, self.write(body), *map(str, args)]

    def finish(self, body, args=(), display=...):
        """Runs to the end; returns the finished process, or None when it
        was still running after the guard (it is killed then)."""
        try:
            return subprocess.run(self.command(body, args), env=self.environment(display),
                                  capture_output=True, timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            return None

    def run(self, body, args=(), display=...):
        """Runs to the end; returns what went wrong: a script must exit 0
        and print nothing."""
        done = self.finish(body, args, display)
        if done is None:
            return [f"still running after {HANG_GUARD:.0f} s"]
        problems = []
        if done.returncode != 0:
            problems.append(f"exit status {done.returncode}")
        for name, text in (("stdout", done.stdout), ("stderr", done.stderr)):
            if text:
                shown = text.decode(errors="replace").strip()
                problems.append(f"{name}: {shown[:160]!r}{' ...' if len(shown) > 160 else ''}")
        return problems


# Runs one chunk per line of stdin, answering "ok" or "error MESSAGE"
# (glimwerk's position() is the round trip).
SERVE = """
_G.g = g  -- the chunks below see globals only
io.write("ready\\n") io.flush()
for line in io.lines() do
  local ok, err = pcall(assert(loadstring(line)))
  -- One round trip on the module's connection: the server has done the
  -- chunk's input before the answer, so the observer's next mark sees it.
  if g.position then g.position() end
  io.write(ok and "ok\\n" or ("error " .. tostring(err):gsub("\\n", " ") .. "\\n")) io.flush()
end
"""


class LuaServer(ReadyProcess):
    """One interpreter with `g` bound to the module that runs chunks sent
    to it, so that what it bound stays bound while the observer looks."""

    def __init__(self, lua):
        super().__init__(lua.command(SERVE), "the interpreter", env=lua.environment())

    def run(self, chunk):
        """Runs a one-line chunk; returns None, or the error it raised."""
        self.process.stdin.write(chunk.encode() + b"\n")
        self.process.stdin.flush()
        answer = self.reader.line()
        return None if answer == "ok" else answer


def run_host(host, module_dir, host_args, display=None):
    """Runs a native host (tests/hosts/) to its end with the module on its
    LUA_CPATH, on `display` when given, else on $DISPLAY."""
    env = dict(os.environ, LUA_CPATH=os.path.join(module_dir, "?.so"))
    if display:
        env["DISPLAY"] = display
    return subprocess.run([host, *map(str, host_args)], capture_output=True, env=env, timeout=8 * HANG_GUARD)


def first_difference(expected, seen, shown=3):
    """Where two event lists part, for a failure message."""
    index = next((i for i, (a, b) in enumerate(zip(expected, seen)) if a != b), min(len(expected), len(seen)))
    return (f"{len(expected)} events expected, {len(seen)} seen; first difference at {index}: "
            f"{expected[index:index + shown]} / {seen[index:index + shown]}")
