"""A script survives trouble with the display: no $DISPLAY, a display with no
server, servers that misbehave, its server killed and restarted under it ten
times, its server stopped for seconds, and a fork of its host. It always runs
to its end, exits 0 and prints nothing of its own; no call takes longer than
the connection's time bound; after a restart or a stall its events reach the
server again."""

import os
import signal
import subprocess
import tempfile
import time

import pytest

from harness.clients import HANG_GUARD, Observer, kinds, observed, wait_until
from harness.fake_server import FakeServer, free_display, hold_display
from harness.survival import CALL_BOUND, ROUND, Script, check_end, survives
from harness.xvfb import Xvfb


@pytest.mark.parametrize("display", [None, "", "garbage::", "nocolon", ":" + "9" * 4000, "h" * 4090 + ":0.0", ":" * 4096],
                         ids=["DISPLAY unset", "DISPLAY empty", "DISPLAY garbage::", "DISPLAY without a colon",
                              "DISPLAY with thousands of digits", "DISPLAY 4096 characters long",
                              "DISPLAY 4096 characters of colons"])
def test_no_display(lua, display):
    survives(lua, display)


# The first call to a server that never answers waits for the connection's
# time bound; the next ones let it be for a while.
BEHAVIOURS = [None, "refuse", "close", "silent"]
BEHAVIOUR_IDS = ["no server on the display", "server refuses the connection", "server hangs up at once",
                 "server never answers"]


@pytest.mark.parametrize("behaviour", BEHAVIOURS, ids=BEHAVIOUR_IDS)
def test_no_server(lua, behaviour):
    with FakeServer(behaviour) as server:
        survives(lua, server.display)


RESTARTS = 10


def hold_once_free(number):
    """Holds display `number` as soon as the killed server has let go of it:
    under load its socket's name was seen still taken for a moment after the
    server showed as ended."""
    held = []

    def free():
        try:
            held.append(hold_display(number))
        except OSError:
            return False
        return True
    wait_until(free, f"display :{number} to be let go")
    return held[0]


def test_restarts(lua, options):
    """The server is killed while the script calls, the script calls on with
    no server, a new server starts: the first round after that arrives. The
    server is the test's own, on a number far above the lowest free ones
    that servers started alongside take, so none of them takes it over
    while it is free."""
    number, held = free_display()
    held.close()
    display = f":{number}"
    server = Xvfb(os.environ["GLIMWERK_XVFB_SIZE"], display)
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done, display=display)
        try:
            with Observer(options.observer, display) as first:
                script.batch(1, "|")
                assert observed(first, ROUND[-2], "the first round") == ROUND, "first server: one round"
            for restart in range(1, RESTARTS + 1):
                with Observer(options.observer, display) as watching:
                    # Killed while a long batch is running, so calls are in flight.
                    script.start(3000, "|")
                    wait_until(lambda: watching.mark().events, "the batch to start")
                    server.kill()
                    watching.abandon()
                held = hold_once_free(number)
                longest, _ = script.finished()
                assert longest <= CALL_BOUND, f"restart {restart}: calls in time while the server died"
                longest, _ = script.batch(100, "|")  # no server at all
                assert longest <= CALL_BOUND, f"restart {restart}: calls in time with no server"
                held.close()
                server = Xvfb(os.environ["GLIMWERK_XVFB_SIZE"], display)
                with Observer(options.observer, display) as after:
                    script.batch(1, "|")
                    assert observed(after, ROUND[-2], f"the first round after restart {restart}") == ROUND, \
                        f"restart {restart}: the first round after it"
                    if restart == RESTARTS:
                        check_end(script, after, done)
        finally:
            script.kill()
            server.stop()


@pytest.mark.parametrize("behaviour", BEHAVIOURS, ids=BEHAVIOUR_IDS)
def test_recovery(lua, options, behaviour):
    """A script that met a misbehaving server (or none) on its display goes
    on calling; once a real server takes the display over, its calls arrive."""
    fake = FakeServer(behaviour)
    server = None
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done, display=fake.display)
        try:
            longest, _ = script.batch(3, "|")
            assert longest <= CALL_BOUND, "calls in time"
            fake.close()
            server = Xvfb(os.environ["GLIMWERK_XVFB_SIZE"], fake.display)
            with Observer(options.observer, display=fake.display) as observer:
                seen = []

                def arrived():
                    # A silent server's connection is not tried again for a while.
                    script.batch(1, "|")
                    seen.extend(kinds(observer.mark().events))
                    return "key release F13" in seen
                wait_until(arrived, "a round on the real server")
                check_end(script, observer, done)
        finally:
            fake.close()
            if script.process.poll() is None:
                script.process.kill()
                script.process.wait()
            if server is not None:
                server.stop()


STALL = 3.0  # seconds the server stays stopped


def test_stall(lua, options):
    """The server stops reading for a few seconds (SIGSTOP) while the script
    calls: no call waits longer than the time bound, the calls the socket
    could hold arrive after SIGCONT, the rest are let go, no key is left
    down, and the same connection goes on working."""
    pid = int(os.environ["GLIMWERK_XVFB_PID"])
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done)
        with Observer(options.observer) as observer:
            script.batch(50, "q")
            before = observed(observer, "key release q", "the rounds before the stall", 50)
            assert before.count("key press q") == 50, "before: every round"
            sockets = script.sockets()
            os.kill(pid, signal.SIGSTOP)
            stopped = time.monotonic()
            try:
                longest, calls = script.batch(2000, "w")
                waited = time.monotonic() - stopped
                time.sleep(max(0.0, STALL - waited))
            finally:
                os.kill(pid, signal.SIGCONT)
            assert calls == 8000, "during: every call returned"
            assert longest <= CALL_BOUND, "during: no call waited longer than the bound"
            # The server reads again once it answers the observer.
            during = kinds(observer.mark().events)
            script.batch(50, "e")
            after = during + observed(observer, "key release e", "the rounds after the stall", 50)
            presses = after.count("key press w")
            releases = after.count("key release w")
            print(f"stall: {STALL:.0f} s stopped; longest call {longest:.3f} s; "
                  f"{presses} of 2000 rounds made during the stall arrived after it")
            assert 0 < presses < 2000, "during: some rounds arrived, not all"
            assert releases == presses, "during: every press that arrived was released"
            assert after.count("key press e") == 50, "after: every round"
            assert script.sockets() == sockets, "after: the same connection"
            check_end(script, observer, done)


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


def test_fork(lua, options):
    """A host forks after using the library: the child's calls go through a
    connection of its own, and the parent's connection goes on working."""
    with Observer(options.observer) as observer:
        done = subprocess.run(lua.command(FORK_SCRIPT), env=lua.environment(), capture_output=True,
                              timeout=HANG_GUARD)
        assert (done.returncode, done.stderr) == (0, b""), "exit status and errors"
        lines = dict(line.split(" ", 1) for line in done.stdout.decode().splitlines())
        child = lines.get("child", "").split(",")
        parent_before, parent_after, status = (lines.get("parent", "") + "  ").split(" ")[:3]
        assert status == "0", "the child's exit status"
        assert parent_after == parent_before, "the parent kept its connection"
        assert child != [""] and not set(child) & set(parent_before.split(",")), \
            f"the child had a connection of its own: child {child}, parent {parent_before}"
        presses = [e for e in observed(observer, "key release e", "the parent's last key")
                   if e.startswith("key press")]
        assert presses == ["key press q", "key press w", "key press e"], "parent, child, parent"
