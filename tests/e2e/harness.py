"""Fixtures for the end-to-end tests: the observer process that watches the X
server, Lua scripts run in a real interpreter, and the row-by-row report.
Every wait here ends on a condition; the deadlines only stop a hung test."""

import argparse
import os
import select
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

HANG_GUARD = 30.0  # seconds; reached only when something is stuck


def arguments(extra=()):
    """Command line shared by every e2e test file."""
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__)
    parser.add_argument("--lua", required=True, help="lua5.1 or luajit executable")
    parser.add_argument("--module-dir", required=True, help="folder that holds _Glimwerk.so")
    parser.add_argument("--observer", help="the observer executable")
    parser.add_argument("--pidfile", help="with-xvfb's --pidfile, for a test that replaces the server")
    for flag, help_text in extra:
        parser.add_argument(flag, help=help_text)
    return parser.parse_args()


def host_arguments(extra=()):
    """Command line of the tests that drive a native host program; `extra`
    holds (flag, argparse keywords) pairs."""
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__)
    parser.add_argument("--host", required=True, help="the host program, built against one Lua")
    parser.add_argument("--module-dir", required=True, help="folder that holds _Glimwerk.so")
    parser.add_argument("--observer", required=True, help="the observer executable")
    for flag, options in extra:
        parser.add_argument(flag, **options)
    return parser.parse_args()


def run_host(args, host_args, display=None):
    """Runs the native host to its end with the module on its LUA_CPATH, on
    `display` when given, else on $DISPLAY."""
    env = dict(os.environ, LUA_CPATH=os.path.join(args.module_dir, "?.so"))
    if display:
        env["DISPLAY"] = display
    return subprocess.run([args.host, *map(str, host_args)], capture_output=True, env=env,
                          timeout=8 * HANG_GUARD)


def screen_size():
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
                raise TestFailure(f"{self.what} said nothing for {timeout:.0f} s")
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise TestFailure(f"{self.what} ended early")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode()


class TestFailure(Exception):
    pass


@dataclass
class Snapshot:
    """What the observer saw between two marks, and the state at the mark."""

    events: list = field(default_factory=list)
    held: list = field(default_factory=list)
    pointer: tuple = None


class Observer:
    """The observer process on the current $DISPLAY. `mark()` waits until
    everything the server processed so far has been seen."""

    def __init__(self, path, display=None):
        env = dict(os.environ)
        if display:
            env["DISPLAY"] = display
        self.process = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.reader = LineReader(self.process.stdout, "the observer")
        first = self.reader.line()
        if first != "ready":
            raise TestFailure(f"observer: expected 'ready', got {first!r}")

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
            else:
                snapshot.events.append(line)
        return snapshot

    def mark(self):
        return self._command("mark", "mark")

    def stop(self):
        snapshot = self._command("stop", "end")
        self.process.stdin.close()
        self.process.wait(HANG_GUARD)
        return snapshot

    def abandon(self):
        """For an observer whose server was killed under it."""
        self.process.kill()
        self.process.wait(HANG_GUARD)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            self.abandon()


class Lua:
    """Runs Lua code with `g` bound to the module, in a fresh interpreter."""

    def __init__(self, interpreter, module_dir):
        self.interpreter = interpreter
        self.module_dir = module_dir
        self.scripts = tempfile.TemporaryDirectory(prefix="glimwerk-e2e-")

    def environment(self, display=...):
        env = dict(os.environ, LUA_CPATH=os.path.join(self.module_dir, "?.so"))
        if display is None:
            env.pop("DISPLAY", None)
        elif display is not ...:
            env["DISPLAY"] = display
        return env

    def write(self, body):
        path = os.path.join(self.scripts.name, f"script{len(os.listdir(self.scripts.name))}.lua")
        with open(path, "w") as script:
            script.write('local g = require "_Glimwerk"\n' + body + "\n")
        return path

    def command(self, body, args=()):
        return [self.interpreter, self.write(body), *map(str, args)]

    def run(self, body, args=(), display=...):
        """Runs to the end; a script must exit 0 and print nothing."""
        try:
            done = subprocess.run(self.command(body, args), env=self.environment(display),
                                  capture_output=True, timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            return [f"still running after {HANG_GUARD:.0f} s"]
        problems = []
        if done.returncode != 0:
            problems.append(f"exit status {done.returncode}")
        for name, text in (("stdout", done.stdout), ("stderr", done.stderr)):
            if text:
                shown = text.decode(errors="replace").strip()
                problems.append(f"{name}: {shown[:160]!r}{' ...' if len(shown) > 160 else ''}")
        return problems


def first_difference(expected, seen, shown=3):
    """Where two event lists part, for a failure message."""
    index = next((i for i, (a, b) in enumerate(zip(expected, seen)) if a != b), min(len(expected), len(seen)))
    return (f"{len(expected)} events expected, {len(seen)} seen; first difference at {index}: "
            f"{expected[index:index + shown]} / {seen[index:index + shown]}")


class Report:
    """Collects failed rows and prints them; the exit status tells ctest."""

    def __init__(self, title):
        self.title = title
        self.passed = 0
        self.failures = []

    def check(self, label, expected, observed):
        if expected == observed:
            self.passed += 1
        else:
            self.fail(label, f"expected {expected}\n      observed {observed}")

    def fail(self, label, detail):
        self.failures.append(f"  {label}\n      {detail}")

    def finish(self):
        for failure in self.failures:
            print(failure)
        print(f"{self.title}: {self.passed} passed, {len(self.failures)} failed")
        sys.exit(1 if self.failures else 0)


def main(run):
    """Runs one test function; a TestFailure ends it with its message."""
    try:
        run()
    except TestFailure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
