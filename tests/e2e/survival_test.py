"""A script survives trouble with the display: no $DISPLAY, a display with no
server, servers that misbehave, and its server killed and restarted under it.
It always runs to its end, exits 0 and prints nothing; after a restart its
events reach the new server."""

import os
import signal
import socket
import subprocess
import tempfile
import threading
import time

from harness import HANG_GUARD, Lua, Observer, Report, TestFailure, arguments, main

ALL_CALLS = """
g.moveAbs(100, 200) g.moveRel(-3, 4)
g.leftDown() g.leftUp() g.middleDown() g.middleUp() g.rightDown() g.rightUp()
g.keyDown("a") g.keyUp("a") g.funcDown("{") g.funcUp("{") g.shiftDown("|") g.shiftUp("|")
g.altDown() g.altUp() g.ctrlDown() g.ctrlUp() g.enterDown() g.enterUp()
"""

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
        self.socket.close()
        for client in self.clients:
            client.close()


def survives(report, lua, label, calls, display):
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        problems = lua.run(f"local done = ...\n{calls}\n{FINISH}", args=(done,), display=display)
        if not os.path.exists(done):
            problems.append("the script did not reach its end")
    if problems:
        report.fail(label, "; ".join(problems))
    else:
        report.passed += 1


def no_server_table(lua):
    report = Report("survival")
    for label, display in (("DISPLAY unset", None), ("DISPLAY empty", ""), ("DISPLAY garbage::", "garbage::"),
                           ("DISPLAY without a colon", "nocolon"), ("DISPLAY with thousands of digits",
                                                                    ":" + "9" * 4000)):
        survives(report, lua, label, ALL_CALLS, display)
    for label, behaviour, calls in (
            ("no server on the display", None, ALL_CALLS),
            ("server refuses the connection", "refuse", ALL_CALLS),
            ("server hangs up at once", "close", ALL_CALLS),
            # Each call waits for the connection's time bound, so two do.
            ("server never answers", "silent", 'g.moveAbs(1, 1) g.keyDown("a")')):
        server = FakeServer(behaviour)
        try:
            survives(report, lua, label, calls, f":{server.number}")
        finally:
            server.close()
    report.finish()


RESTART_SCRIPT = """
local done = ...
local i = 0
for line in io.lines() do
  for _ = 1, tonumber(line) do
    i = i + 1
    g.moveAbs(i * 997 % 65536, i * 331 % 65536)
    g.keyDown("|") g.keyUp("|")
    g.moveRel(1, -1)
  end
end
""" + FINISH


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except FileNotFoundError:
        return True


def wait_until(condition, what):
    deadline = time.monotonic() + HANG_GUARD
    while not condition():
        if time.monotonic() > deadline:
            raise TestFailure(f"gave up waiting for {what}")
        time.sleep(0.01)


class Script:
    """The restart script, fed batches of loop rounds on its stdin."""

    def __init__(self, lua, done):
        self.process = subprocess.Popen(lua.command(RESTART_SCRIPT, (done,)), env=lua.environment(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def rounds(self, count):
        self.process.stdin.write(f"{count}\n".encode())
        self.process.stdin.flush()

    def finish(self):
        """Closes stdin, which ends the loop, and waits for the end."""
        out, err = self.process.communicate(timeout=HANG_GUARD)
        return self.process.returncode, out, err


def sees(observer, event):
    """Marks until the observer has seen `event` from the script."""
    return lambda: event in observer.mark().events


def start_xvfb(display, size):
    ready_read, ready_write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", display, "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp",
         "-screen", "0", f"{size}x24"],
        pass_fds=(ready_write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(ready_write)
    with os.fdopen(ready_read) as ready:
        if not ready.readline().strip():
            raise TestFailure("the new Xvfb did not start")
    return server


def restart(lua, observer_path, pidfile):
    report = Report("restart")
    display, old_pid = os.environ["DISPLAY"], int(os.environ["GLIMWERK_XVFB_PID"])
    number = display.lstrip(":").split(".")[0]
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        script = Script(lua, done)
        with Observer(observer_path) as before:
            script.rounds(20)
            wait_until(sees(before, "key press F13"), "the script's keys on the first server")
            # Killed while a long batch is running, so calls are in flight.
            script.rounds(3000)
            wait_until(lambda: before.mark().events, "the batch to start")
            os.kill(old_pid, signal.SIGKILL)
            wait_until(lambda: ended(old_pid), "the first server to end")
        lock = f"/tmp/.X{number}-lock"
        if os.path.exists(lock) and open(lock).read().strip() == str(old_pid):
            os.remove(lock)  # left by the killed server
        script.rounds(100)  # calls with no server at all
        server = start_xvfb(display, os.environ["GLIMWERK_XVFB_SIZE"])
        with open(pidfile, "w") as f:
            f.write(str(server.pid))
        try:
            with Observer(observer_path) as after:
                def more_rounds_seen():
                    script.rounds(20)
                    return "key press F13" in after.mark().events
                wait_until(more_rounds_seen, "the script's keys on the restarted server")
                status, out, err = script.finish()
                report.check("exit status", 0, status)
                report.check("output", (b"", b""), (out, err))
                report.check("reached its end", True, os.path.exists(done))
                report.check("nothing left down", [], after.stop().held)
        finally:
            server.terminate()
            server.wait(HANG_GUARD)
            open(pidfile, "w").close()
    report.finish()


def run():
    args = arguments([("--case", "no-server or restart")])
    lua = Lua(args.lua, args.module_dir)
    if args.case == "restart":
        restart(lua, args.observer, args.pidfile)
    else:
        no_server_table(lua)


if __name__ == "__main__":
    main(run)
