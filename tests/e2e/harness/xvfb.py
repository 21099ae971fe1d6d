"""The one Xvfb launcher of the tests, the benchmarks and the scripts. A
server started here is a child of this process, so that ending it reaps it
at once and its exit status can be read; it picks a free display number
itself (-displayfd) unless it is given one, and runs with -noreset (without
it the server resets when its last client leaves, which recentres the
pointer and drops the keycodes a client bound). Run as a program, it is
scripts/with-xvfb."""

import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

START_GUARD = 20.0  # seconds for a server to come up; reached only when it cannot


class XvfbFailed(RuntimeError):
    pass


def ended(pid):
    """Whether a process is gone. A zombie counts as ended: a server that a
    command started and left behind is reaped by PID 1 only now and then."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):  # reaped while being read
        return True


def stop_pid(pid, grace=5.0):
    """Ends a server that is not a child of this process: SIGTERM, then
    SIGKILL if it has not ended after `grace` seconds."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + grace
    while not ended(pid):
        if time.monotonic() > deadline:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return
        time.sleep(0.05)


class Xvfb:
    """A private Xvfb of `size` (WxH) on `display` (":N"), or on a free
    display of its own choosing; `log` takes what the server prints.
    `options` come last on its command line (more screens, -listen tcp,
    -auth FILE, -extension NAME, -audit 2)."""

    def __init__(self, size="1024x768", display=None, log=None, options=()):
        self.size = size
        self.log = log if log is not None else tempfile.TemporaryFile()
        ready_read, ready_write = os.pipe()
        command = ["Xvfb", *([display] if display else []), "-displayfd", str(ready_write),
                   "-noreset", "-nolisten", "tcp", "-screen", "0", f"{size}x24", *options]
        self.process = subprocess.Popen(command, pass_fds=(ready_write,), stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log)
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip() if select.select([ready], [], [], START_GUARD)[0] else ""
        if not number.isdigit():
            self.kill()
            raise XvfbFailed(f"Xvfb {display or ''} did not start: {self.last_words()!r}")
        self.number = int(number)
        self.display = f":{self.number}"
        self.pid = self.process.pid

    def printed(self):
        """Every line the server printed so far. Read without moving the
        file's offset, which the server shares and goes on writing at."""
        fd = self.log.fileno()
        text = os.pread(fd, os.fstat(fd).st_size, 0).decode(errors="replace")
        return [line for line in text.splitlines() if line.strip()]

    def last_words(self, count=3):
        """The last lines the server printed."""
        return self.printed()[-count:]

    def stop(self, grace=5.0):
        """SIGTERM, then SIGKILL after `grace` seconds; returns the exit
        status (negative: the signal that ended it)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                return self.process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        return self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        return self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()


def with_xvfb(argv, usage):
    """scripts/with-xvfb: runs a command against a private Xvfb, then ends
    the server, or the one that replaced it (named in --pidfile)."""
    parser = argparse.ArgumentParser(prog="with-xvfb", usage=usage, add_help=False)
    parser.add_argument("--size", default="1024x768")
    parser.add_argument("--pidfile")
    parser.add_argument("--help", "-h", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if args.help:
        print(usage.strip())
        return 0
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        print("with-xvfb: no command given", file=sys.stderr)
        return 2
    try:
        server = Xvfb(args.size)
    except XvfbFailed as failure:
        print(f"with-xvfb: {failure}", file=sys.stderr)
        return 1
    if args.pidfile:
        with open(args.pidfile, "w") as pidfile:
            pidfile.write(str(server.pid))
    # A SIGTERM (ctest's, a user's) ends the command and then the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    env = dict(os.environ, DISPLAY=server.display, GLIMWERK_XVFB_PID=str(server.pid), GLIMWERK_XVFB_SIZE=args.size)
    child = None
    try:
        child = subprocess.Popen(command, env=env)
        status = child.wait()
        return status if status >= 0 else 128 - status
    except FileNotFoundError:
        print(f"with-xvfb: no such command: {command[0]}", file=sys.stderr)
        return 127
    finally:
        if child is not None and child.poll() is None:
            child.terminate()
            child.wait()
        replacement = ""
        if args.pidfile and os.path.exists(args.pidfile):
            with open(args.pidfile) as pidfile:
                replacement = pidfile.read().strip()
        if replacement.isdigit() and int(replacement) != server.pid:
            stop_pid(int(replacement))
        server.stop()
