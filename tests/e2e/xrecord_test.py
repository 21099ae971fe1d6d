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
import signal
import subprocess
import tempfile

from harness import HANG_GUARD, Lua, LineReader, Report, TestFailure, arguments, main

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


def start_server(size, log):
    """An Xvfb of this process on a display it picks itself."""
    ready_read, ready_write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp", "-screen", "0", f"{size}x24"],
        pass_fds=(ready_write,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(ready_write)
    with os.fdopen(ready_read) as ready:
        number = ready.readline().strip()
    if not number:
        server.wait(HANG_GUARD)
        raise TestFailure("the test's Xvfb did not start")
    return server, f":{number}"


class RecordClient:
    """The record client on `display`, recording from its "ready" on."""

    def __init__(self, path, display):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=dict(os.environ, DISPLAY=display))
        self.reader = LineReader(self.process.stdout, "the record client")
        first = self.reader.line()
        if first != "ready":
            raise TestFailure(f"record client: expected 'ready', got {first!r}")

    def stop(self):
        """Closes its stdin; returns its exit status, the events it recorded
        and what it wrote to stderr."""
        try:
            out, err = self.process.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(HANG_GUARD)
            return "still running", [], b""
        lines = (self.reader.buffer + out).decode().splitlines()
        return self.process.returncode, lines, err


def count(lines, kind):
    return sum(line.startswith(kind + " ") for line in lines)


def check_recording(report, lua, record_path, display):
    problems = lua.run(FIRST_KEY, display=display)
    if problems:
        raise TestFailure("the first key press: " + "; ".join(problems))
    record = RecordClient(record_path, display)
    try:
        problems = lua.run(SCRIPT, display=display)
    finally:
        status, events, err = record.stop()
    if problems:
        report.fail("the script", "; ".join(problems))
    report.check("record client: exit status", 0, status)
    report.check("record client: stderr", b"", err)
    report.check("recorded presses and releases",
                 {"key press": len(KEYS), "key release": len(KEYS), "button press": 3, "button release": 3},
                 {kind: count(events, kind) for kind in ("key press", "key release", "button press",
                                                         "button release")})


def check_alive(report, record_path, display):
    """A new client connects, records and stops: the server still serves."""
    try:
        status, _, _ = RecordClient(record_path, display).stop()
    except TestFailure as failure:
        report.fail("server alive afterwards", str(failure))
        return
    report.check("server alive afterwards: a new record client's exit status", 0, status)


def check_ending(report, server, log):
    server.send_signal(signal.SIGTERM)
    try:
        status = server.wait(HANG_GUARD)
    except subprocess.TimeoutExpired:
        status = f"still running {HANG_GUARD:.0f} s after SIGTERM"
    if status != 0:
        log.seek(0)
        last = [line for line in log.read().decode(errors="replace").splitlines() if line.strip()][-2:]
        name = f" ({signal.Signals(-status).name})" if isinstance(status, int) and status < 0 else ""
        report.fail("server's exit status after SIGTERM", f"expected 0\n      observed {status}{name}; "
                    f"its last words: {last}")
    else:
        report.passed += 1


def run():
    args = arguments([("--record-client", "the record client executable")])
    report = Report("xrecord")
    lua = Lua(args.lua, args.module_dir)
    with tempfile.TemporaryFile() as log:
        server, display = start_server(os.environ["GLIMWERK_XVFB_SIZE"], log)
        with open(args.pidfile, "w") as pidfile:
            pidfile.write(str(server.pid))
        try:
            check_recording(report, lua, args.record_client, display)
            check_alive(report, args.record_client, display)
            check_ending(report, server, log)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait(HANG_GUARD)
            open(args.pidfile, "w").close()
    report.finish()


if __name__ == "__main__":
    main(run)
