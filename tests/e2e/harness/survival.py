"""What the survival tests share: scripts whose every call is timed from
outside (each call prints a tick), the batch script fed on its stdin, and
what a test reads off a running script or server in /proc (sockets, limits,
X clients)."""

import os
import select
import subprocess
import time
from dataclasses import dataclass

from harness.clients import HANG_GUARD, LineReader, Stuck

# A call may wait for the connection's time bound (1 s) once; this is what
# "returns in time" means, with room for a loaded machine. The same holds
# for the goodbye when the interpreter closes.
CALL_BOUND = 2.0

FINISH = 'local f = assert(io.open(done, "w")) f:write("done") f:close()'


@dataclass
class Timed:
    problems: list  # what went wrong: exit status, calls that never returned, output
    longest: float  # seconds: the longest time between two ticks (or before the first)
    ending: float  # seconds from the last tick to the end of the process (the goodbye)


def timed_calls(lua, calls, display=..., env=None, wrap=()):
    """Runs the calls, each followed by a tick on stdout, in `lua` started
    through the command prefix `wrap`, with `env` added to its environment."""
    ticked = "\n".join(f'{call} io.write(".") io.flush()' for call in calls)
    process = subprocess.Popen([*wrap, *lua.command(ticked)], env=dict(lua.environment(display), **(env or {})),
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
        ending = time.monotonic() - last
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
    return Timed(problems, longest, ending)


def survives(lua, display=..., calls=None, env=None, wrap=()):
    """The calls (every function once, by default) run to their end, each
    in time, and so does the goodbye."""
    from harness.functions import ALL_CALLS
    run = timed_calls(lua, calls or ALL_CALLS, display, env, wrap)
    assert run.problems == []
    assert run.longest <= CALL_BOUND, "the longest call"
    assert run.ending <= CALL_BOUND, "from the last call to the end of the process"
    return run


# Reads batches from stdin, "<rounds> <key>", and answers each with a line.
# Every call of a round prints a tick, so the test can time them. Each call
# is made in pcall, which must never catch anything.
BATCH_SCRIPT = """
local done = ...
local i = 0
local function tick(ok, failure)
  if not ok then io.write("raised: ", tostring(failure), "\\n") io.flush() os.exit(3) end
  io.write(".") io.flush()
end
for line in io.lines() do
  local rounds, key = line:match("(%d+) (.)")
  for _ = 1, tonumber(rounds) do
    i = i + 1
    tick(pcall(g.moveAbs, i * 997 % 65536, i * 331 % 65536))
    tick(pcall(g.keyDown, key))
    tick(pcall(g.keyUp, key))
    tick(pcall(g.moveRel, 1, -1))
  end
  io.write("\\n") io.flush()
end
""" + FINISH

ROUND = ["motion", "key press F13", "key release F13", "motion"]  # one round with the key "|"
CALLS_PER_ROUND = len(ROUND)


class Script:
    """The batch script in a process of its own, fed on its stdin; started
    through the command prefix `wrap` when given."""

    def __init__(self, lua, done, display=..., env=None, wrap=()):
        self.process = subprocess.Popen([*wrap, *lua.command(BATCH_SCRIPT, (done,))],
                                        env=dict(lua.environment(display), **(env or {})),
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
                    raise Stuck(f"the script printed {byte + self.reader.buffer[:80]!r}")
                calls += 1
            ready, _, _ = select.select([self.reader.fd], [], [], HANG_GUARD)
            chunk = os.read(self.reader.fd, 65536) if ready else b""
            if not chunk:
                raise Stuck("the script ended or hung in a batch")
            now = time.monotonic()
            longest, last = max(longest, now - last), now
            self.reader.buffer += chunk

    def batch(self, rounds, key):
        self.start(rounds, key)
        return self.finished()

    def sockets(self):
        """The inodes of the sockets the script's process holds."""
        return sockets_of(self.process.pid)

    def finish(self):
        """Closes stdin, which ends the loop, and waits for the end."""
        out, err = self.process.communicate(timeout=HANG_GUARD)
        return self.process.returncode, self.reader.buffer + out, err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def check_end(script, observer, done):
    status, out, err = script.finish()
    assert status == 0, f"exit status; it printed {(out + err)[-300:]!r}"
    assert (out, err) == (b"", b""), "output"
    assert os.path.exists(done), "the script reached its end"
    assert observer.stop().held == [], "nothing left down"


def sockets_of(pid):
    """The sockets process `pid` holds, by inode."""
    found = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:
            continue
        if target.startswith("socket:"):
            found.add(target)
    return found


def x_clients(server_pid):
    """The sockets the X server holds: one per client, and the ones it
    listens on from its start on (so counts are compared, not taken as is)."""
    return len(sockets_of(server_pid))


def limit_of(pid, name):
    """A resource limit of process `pid` as /proc shows it ("Max processes"):
    (soft, hard) as text."""
    with open(f"/proc/{pid}/limits") as limits:
        for line in limits:
            if line.startswith(name):
                return tuple(line[len(name):].split()[:2])
    return None
