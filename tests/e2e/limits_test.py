"""A script survives the limits of a crowded system: an unprivileged user at
its task limit (ulimit -u 1 or 2: no thread can be started) and an address
space capped a little above the process's size (no thread stack fits). Its
calls, 300 at a time and each in pcall, return in time and raise nothing,
every key reaches the server, the script holds the same one socket
throughout, and the server has one client more while it runs and none after
it. With the address space capped at the process's size itself, nothing may
be left to connect with; then nothing may leak either."""

import os
import resource
import tempfile

import pytest

from harness.clients import Observer, observed, wait_until
from harness.survival import CALL_BOUND, CALLS_PER_ROUND, Script, check_end, limit_of, x_clients

NOBODY = 65534
ROUNDS = 300 // CALLS_PER_ROUND  # two batches of this many rounds: 600 calls


def unprivileged(processes):
    """The command prefix that runs a program as nobody with at most
    `processes` tasks of that user."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--",
            "prlimit", f"--nproc={processes}:{processes}", "--"]


def virtual_size(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))


# (processes for nobody, or None; bytes of address space above the size the
# process has with the module loaded and not yet connected, or None; whether
# the keys must arrive)
LIMITS = [(1, None, True), (2, None, True), (None, 1 << 20, True), (None, 0, False)]
LIMIT_IDS = ["ulimit -u 1 for an unprivileged user", "ulimit -u 2 for an unprivileged user",
             "address space capped 1 MiB above the process's size", "address space capped at the process's size"]


@pytest.mark.parametrize("processes, headroom, arrives", LIMITS, ids=LIMIT_IDS)
def test_limits(lua, options, processes, headroom, arrives):
    if processes is not None and os.geteuid() != 0:
        pytest.skip("running as another user needs root")
    env = {}
    if "thread" in options.sanitizer:
        pytest.skip("ThreadSanitizer's runtime starts a thread of its own")
    if "address" in options.sanitizer:
        if headroom is not None:
            pytest.skip("AddressSanitizer's runtime reserves terabytes of address space")
        # The leak check at exit stops the process's threads from a thread of its own.
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    server = int(os.environ["GLIMWERK_XVFB_PID"])
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o777)  # the script writes its "done" file here
        os.chmod(lua.scripts.name, 0o755)
        done = os.path.join(folder, "done")
        clients_before = x_clients(server)
        wrap = unprivileged(processes) if processes is not None else ()
        script = Script(lua, done, env=env, wrap=wrap)
        try:
            # Once the script answers an empty batch, it has loaded the
            # module, and has not connected yet.
            script.batch(0, "q")
            pid = script.process.pid
            if headroom is not None:
                cap = virtual_size(pid) + headroom
                resource.prlimit(pid, resource.RLIMIT_AS, (cap, cap))
                assert limit_of(pid, "Max address space") == (str(cap), str(cap)), "the cap"
            else:
                assert limit_of(pid, "Max processes") == (str(processes), str(processes)), "the task limit"
            with Observer(options.observer) as observer:
                longest, calls = script.batch(ROUNDS, "q")
                sockets = script.sockets()
                connected = len(sockets)
                assert connected == 1 if arrives else connected <= 1, "one connection at most"
                # A connection that failed part way was closed before its call
                # returned; the server may take a moment to see it go.
                def settled():
                    return x_clients(server) == clients_before + 1 + connected
                wait_until(settled, "one client more (and the observer)")
                again, more = script.batch(ROUNDS, "q")
                assert (calls, more) == (ROUNDS * CALLS_PER_ROUND,) * 2, "every call returned"
                assert max(longest, again) <= CALL_BOUND, "no call took longer than the bound"
                assert script.sockets() == sockets, "the same socket after 600 calls"
                wait_until(settled, "still as many clients")
                if arrives:
                    events = observed(observer, "key release q", "the last key", 2 * ROUNDS)
                    keys = [e for e in events if e.startswith("key")]
                    assert keys == ["key press q", "key release q"] * 2 * ROUNDS, "every key, first and last too"
                check_end(script, observer, done)
            wait_until(lambda: x_clients(server) == clients_before, "the server to let the script go")
        finally:
            script.kill()
