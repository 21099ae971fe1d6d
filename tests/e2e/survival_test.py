"""A script survives trouble with the display: no $DISPLAY, a display with no
server, servers that misbehave, its server killed and restarted under it ten
times, its server stopped for seconds, and a fork of its host. It always runs
to its end, exits 0 and prints nothing of its own; no call takes longer than
the connection's time bound; after a restart or a stall its events reach the
server again."""

import os
import re
import select
import signal
import socket
import subprocess
import tempfile
import threading
import time

from harness import HANG_GUARD, LineReader, Lua, Observer, Report, TestFailure, arguments, main

ALL_CALLS = re.findall(r"g\.\w+\([^)]*\)", """
g.moveAbs(100, 200) g.moveRel(-3, 4)
g.leftDown() g.leftUp() g.middleDown() g.middleUp() g.rightDown() g.rightUp()
g.keyDown("a") g.keyUp("a") g.funcDown("{") g.funcUp("{") g.shiftDown("|") g.shiftUp("|")
g.altDown() g.altUp() g.ctrlDown() g.ctrlUp() g.enterDown() g.enterUp()
""")

# A call may wait for the connection's time bound (1 s) once; this is what
# "returns in time" means below, with room for a loaded machine.
CALL_BOUND = 2.0

FINISH = 'local f = assert(io.open(done, "w")) f:write("done") f:close()'


def free_display():
    """A display number with no server, held by a bound abstract socket."""
    for number in range(500, 1000):
        if any(os.path.exists(p) for p in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            continue
        held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            held.bind(f"\0/tmp/.X11-unix/X{number}")
            return number, held
        except OSError:
            held.close()
    raise TestFailure("no free display number")


def refusal(setup):
    """The set-up reply of a server that refuses the client."""
    reason = b"Maximum number of clients reached"
    padded = reason + b"\0" * (-len(reason) % 4)
    order = "little" if setup[:1] == b"l" else "big"
    return (bytes([0, len(reason)]) + (11).to_bytes(2, order) + (0).to_bytes(2, order)
            + (len(padded) // 4).to_bytes(2, order) + padded)


class FakeServer:
    """Listens on a free display and treats every client one way: 'refuse'
    answers the set-up with a refusal, 'close' hangs up at once, 'silent'
    never answers; None does not listen at all."""

    def __init__(self, behaviour):
        self.number, self.socket = free_display()
        self.behaviour = behaviour
        self.clients = []
        if behaviour:
            self.socket.listen(8)
            threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.socket.accept()
            except OSError:
                return
            if self.behaviour == "close":
                client.close()
                continue
            self.clients.append(client)
            if self.behaviour == "refuse":
                client.sendall(refusal(client.recv(4096)))

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)  # ends a pending accept(), which holds the name
        except OSError:
            pass
        self.socket.close()
        for client in self.clients:
            client.close()


def timed_calls(lua, calls, display):
    """Runs the calls, each followed by a tick on stdout; returns the
    problems and the longest time between ticks (or the first, from the
    start)."""
    ticked = "\n".join(f'{call} io.write(".") io.flush()' for call in calls)
    process = subprocess.Popen(lua.command(ticked), env=lua.environment(display),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    reader = LineReader(process.stdout, "the script")
    longest, last, ticks = 0.0, time.monotonic(), 0
    try:
        while ticks < len(calls):
            ready, _, _ = select.select([reader.fd], [], [], HANG_GUARD)
            chunk = os.read(reader.fd, 4096) if ready else b""
            now = time.monotonic()
            if not chunk:
                break
            if chunk.strip(b"."):
                reader.buffer += chunk
                break
            ticks += len(chunk)
            longest, last = max(longest, now - last), now
        _, err = process.communicate(timeout=HANG_GUARD)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    problems = []
    if process.returncode != 0:
        problems.append(f"exit status {process.returncode}")
    if ticks != len(calls):
        problems.append(f"{ticks} of {len(calls)} calls returned")
    if reader.buffer or err:
        problems.append(f"printed {(reader.buffer + err)[:160]!r}")
    return problems, longest


def survives(report, lua, label, calls, display):
    problems, longest = timed_calls(lua, calls, display)
    if longest > CALL_BOUND:
        problems.append(f"a call took {longest:.2f} s")
    if problems:
        report.fail(label, "; ".join(problems))
    else:
        report.passed += 1


def no_server_table(lua):
    report = Report("survival")
    for label, display in (("DISPLAY unset", None), ("DISPLAY empty", ""), ("DISPLAY garbage::", "garbage::"),
                           ("DISPLAY without a colon", "nocolon"),
                           ("DISPLAY with thousands of digits", ":" + "9" * 4000),
                           ("DISPLAY 4096 characters long", "h" * 4090 + ":0.0"),
                           ("DISPLAY 4096 characters of colons", ":" * 4096)):
        survives(report, lua, label, ALL_CALLS, display)
    for label, behaviour, calls in (
            ("no server on the display", None, ALL_CALLS),
            ("server refuses the connection", "refuse", ALL_CALLS),
            ("server hangs up at once", "close", ALL_CALLS),
            # The first call waits for the connection's time bound; the
            # next ones let it be for a while.
            ("server never answers", "silent", ALL_CALLS)):
        server = FakeServer(behaviour)
        try:
            survives(report, lua, label, calls, f":{server.number}")
        finally:
            server.close()
    report.finish()


# Reads batches from stdin, "<rounds> <key>", and answers each with a line.
# Every call of a round prints a tick, so the test can time them.
BATCH_SCRIPT = """
local done = ...
local i = 0
local function tick() io.write(".") io.flush() end
for line in io.lines() do
  local rounds, key = line:match("(%d+) (.)")
  for _ = 1, tonumber(rounds) do
    i = i + 1
    g.moveAbs(i * 997 % 65536, i * 331 % 65536) tick()
    g.keyDown(key) tick()
    g.keyUp(key) tick()
    g.moveRel(1, -1) tick()
  end
  io.write("\\n") io.flush()
end
""" + FINISH


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):  # reaped while being read
        return True


def wait_until(condition, what):
    deadline = time.monotonic() + HANG_GUARD
    while not condition():
        if time.monotonic() > deadline:
            raise TestFailure(f"gave up waiting for {what}")
        time.sleep(0.01)


class Script:
    """The batch script in a process of its own, fed on its stdin."""

    def __init__(self, lua, done, display=...):
        self.process = subprocess.Popen(lua.command(BATCH_SCRIPT, (done,)), env=lua.environment(display),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.reader = LineReader(self.process.stdout, "the script")

    def start(self, rounds, key):
        self.process.stdin.write(f"{rounds} {key}\n".encode())
        self.process.stdin.flush()

    def finished(self):
        """Waits for the batch's answer; returns the longest time between
        two calls (or before the first) and the calls made."""
        longest, last, calls = 0.0, time.monotonic(), 0
        while True:
            while self.reader.buffer:
                byte, self.reader.buffer = self.reader.buffer[:1], self.reader.buffer[1:]
                if byte == b"\n":
                    return longest, calls
                if byte != b".":
                    raise TestFailure(f"the script printed {byte + self.reader.buffer[:80]!r}")
                calls += 1
            ready, _, _ = select.select([self.reader.fd], [], [], HANG_GUARD)
            chunk = os.read(self.reader.fd, 65536) if ready else b""
            if not chunk:
                raise TestFailure("the script ended or hung in a batch")
            now = time.monotonic()
            longest, last = max(longest, now - last), now
            self.reader.buffer += chunk

    def batch(self, rounds, key):
        self.start(rounds, key)
        return self.finished()

    def sockets(self):
        """The inodes of the sockets the script's process holds."""
        found = set()
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                target = os.readlink(f"/proc/{self.process.pid}/fd/{fd}")
            except FileNotFoundError:
                continue
            if target.startswith("socket:"):
                found.add(target)
        return found

    def finish(self):
        """Closes stdin, which ends the loop, and waits for the end."""
        out, err = self.process.communicate(timeout=HANG_GUARD)
        return self.process.returncode, self.reader.buffer + out, err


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


ROUND = ["motion", "key press F13", "key release F13", "motion"]  # one round with the key "|"


def start_xvfb(display, size):
    ready_read, ready_write = os.pipe()
    log = tempfile.TemporaryFile()
    server = subprocess.Popen(
        ["Xvfb", display, "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp",
         "-screen", "0", f"{size}x24"],
        pass_fds=(ready_write,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(ready_write)
    with os.fdopen(ready_read) as ready:
        if not ready.readline().strip():
            server.wait(HANG_GUARD)
            log.seek(0)
            raise TestFailure(f"the new Xvfb did not start: {log.read()[-300:]!r}")
    return server


def check_end(report, script, observer, done):
    status, out, err = script.finish()
    report.check("exit status", 0, status)
    report.check("output", (b"", b""), (out, err))
    report.check("reached its end", True, os.path.exists(done))
    report.check("nothing left down", [], observer.stop().held)


RESTARTS = 10


def hold_display(number):
    """Binds the killed server's abstract socket, so that no other server
    started meanwhile (by a test running alongside) takes its number."""
    held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    held.bind(f"\0/tmp/.X11-unix/X{number}")
    return held


def restarts(lua, observer_path, pidfile):
    """The server is killed while the script calls, the script calls on with
    no server, a new server starts: the first round after that arrives."""
    report = Report("restarts")
    display, pid = os.environ["DISPLAY"], int(os.environ["GLIMWERK_XVFB_PID"])
    number = display.lstrip(":").split(".")[0]
    server = None
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done)
        with Observer(observer_path) as first:
            script.batch(1, "|")
            report.check("first server: one round", ROUND, observed(first, ROUND[-2], "the first round"))
        try:
            for restart in range(1, RESTARTS + 1):
                with Observer(observer_path) as watching:
                    # Killed while a long batch is running, so calls are in flight.
                    script.start(3000, "|")
                    wait_until(lambda: watching.mark().events, "the batch to start")
                    os.kill(pid, signal.SIGKILL)
                    wait_until(lambda: ended(pid), "the server to end")
                    watching.abandon()
                held = hold_display(number)
                if server is not None:
                    server.wait(HANG_GUARD)
                longest, _ = script.finished()
                report.check(f"restart {restart}: calls in time while the server died", True,
                             longest <= CALL_BOUND)
                longest, _ = script.batch(100, "|")  # no server at all
                report.check(f"restart {restart}: calls in time with no server", True, longest <= CALL_BOUND)
                held.close()
                server = start_xvfb(display, os.environ["GLIMWERK_XVFB_SIZE"])
                pid = server.pid
                with open(pidfile, "w") as f:
                    f.write(str(pid))
                with Observer(observer_path) as after:
                    script.batch(1, "|")
                    report.check(f"restart {restart}: the first round after it", ROUND,
                                 observed(after, ROUND[-2], f"the first round after restart {restart}"))
                    if restart == RESTARTS:
                        check_end(report, script, after, done)
        finally:
            if server is not None and server.poll() is None:
                server.terminate()
                server.wait(HANG_GUARD)
            open(pidfile, "w").close()
    report.finish()


def recovery(lua, observer_path):
    """A script that met a misbehaving server (or none) on its display goes
    on calling; once a real server takes the display over, its calls arrive."""
    report = Report("recovery")
    size = os.environ["GLIMWERK_XVFB_SIZE"]
    for behaviour in ("silent", "refuse", "close", None):
        label = behaviour or "no server"
        fake = FakeServer(behaviour)
        server = None
        with tempfile.TemporaryDirectory() as folder:
            done = os.path.join(folder, "done")
            script = Script(lua, done, display=f":{fake.number}")
            try:
                longest, _ = script.batch(3, "|")
                report.check(f"{label}: calls in time", True, longest <= CALL_BOUND)
                fake.close()
                server = start_xvfb(f":{fake.number}", size)
                with Observer(observer_path, display=f":{fake.number}") as observer:
                    seen = []

                    def arrived():
                        # A silent server's connection is not tried again for a while.
                        script.batch(1, "|")
                        seen.extend(kinds(observer.mark().events))
                        return "key release F13" in seen
                    wait_until(arrived, f"{label}: a round on the real server")
                    report.passed += 1
                    check_end(report, script, observer, done)
            finally:
                if script.process.poll() is None:
                    script.process.kill()
                    script.process.wait()
                if server is not None:
                    server.terminate()
                    server.wait(HANG_GUARD)
    report.finish()


STALL = 3.0  # seconds the server stays stopped


def stall(lua, observer_path):
    """The server stops reading for a few seconds (SIGSTOP) while the script
    calls: no call waits longer than the time bound, the calls the socket
    could hold arrive after SIGCONT, the rest are let go, no key is left
    down, and the same connection goes on working."""
    report = Report("stall")
    pid = int(os.environ["GLIMWERK_XVFB_PID"])
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done)
        with Observer(observer_path) as observer:
            script.batch(50, "q")
            before = observed(observer, "key release q", "the rounds before the stall", 50)
            report.check("before: every round", 50, before.count("key press q"))
            sockets = script.sockets()
            os.kill(pid, signal.SIGSTOP)
            stopped = time.monotonic()
            try:
                longest, calls = script.batch(2000, "w")
                waited = time.monotonic() - stopped
                time.sleep(max(0.0, STALL - waited))
            finally:
                os.kill(pid, signal.SIGCONT)
            report.check("during: every call returned", 8000, calls)
            report.check("during: no call waited longer than the bound", True, longest <= CALL_BOUND)
            # The server reads again once it answers the observer.
            during = kinds(observer.mark().events)
            script.batch(50, "e")
            after = during + observed(observer, "key release e", "the rounds after the stall", 50)
            presses = after.count("key press w")
            releases = after.count("key release w")
            report.check("during: some rounds arrived, not all", True, 0 < presses < 2000)
            report.check("during: every press that arrived was released", presses, releases)
            report.check("after: every round", 50, after.count("key press e"))
            report.check("after: the same connection", sockets, script.sockets())
            print(f"stall: {STALL:.0f} s stopped; longest call {longest:.3f} s; "
                  f"{presses} of 2000 rounds made during the stall arrived after it")
            check_end(report, script, observer, done)
    report.finish()


# LuaJIT's FFI gives the script fork(); lua5.1 has no way to fork.
FORK_SCRIPT = """
local ffi = require "ffi"
ffi.cdef "int fork(void); int waitpid(int pid, int *status, int options); long readlink(const char *, char *, size_t);"
local function sockets()
  local found, target = {}, ffi.new("char[64]")
  for fd = 0, 255 do
    local length = tonumber(ffi.C.readlink("/proc/self/fd/" .. fd, target, 64))
    local name = length > 0 and ffi.string(target, length) or ""
    if name:match("^socket:") then found[#found + 1] = name end
  end
  table.sort(found)
  return table.concat(found, ",")
end
g.keyDown("q") g.keyUp("q")
local before = sockets()
local child = ffi.C.fork()
if child == 0 then
  g.keyDown("w") g.keyUp("w")
  io.write("child ", sockets(), "\\n")
  os.exit(0)
end
local status = ffi.new("int[1]")
ffi.C.waitpid(child, status, 0)
g.keyDown("e") g.keyUp("e")
io.write("parent ", before, " ", sockets(), " ", status[0], "\\n")
"""


def fork(lua, observer_path):
    """A host forks after using the library: the child's calls go through a
    connection of its own, and the parent's connection goes on working."""
    report = Report("fork")
    with Observer(observer_path) as observer:
        done = subprocess.run(lua.command(FORK_SCRIPT), env=lua.environment(), capture_output=True,
                              timeout=HANG_GUARD)
        report.check("exit status and errors", (0, b""), (done.returncode, done.stderr))
        lines = dict(line.split(" ", 1) for line in done.stdout.decode().splitlines())
        child = lines.get("child", "").split(",")
        parent_before, parent_after, status = (lines.get("parent", "") + "  ").split(" ")[:3]
        report.check("the child exited 0", "0", status)
        report.check("the parent kept its connection", parent_before, parent_after)
        report.check("the child had a connection of its own", True,
                     child != [""] and not set(child) & set(parent_before.split(",")))
        presses = [e for e in observed(observer, "key release e", "the parent's last key")
                   if e.startswith("key press")]
        report.check("parent, child, parent", ["key press q", "key press w", "key press e"], presses)
    report.finish()


def run():
    args = arguments([("--case", "no-server, recovery, restarts, stall or fork")])
    lua = Lua(args.lua, args.module_dir)
    if args.case == "restarts":
        restarts(lua, args.observer, args.pidfile)
    elif args.case == "stall":
        stall(lua, args.observer)
    elif args.case == "recovery":
        recovery(lua, args.observer)
    elif args.case == "fork":
        fork(lua, args.observer)
    else:
        no_server_table(lua)


if __name__ == "__main__":
    main(run)
