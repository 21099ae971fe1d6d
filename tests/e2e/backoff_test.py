"""Servers that answer but cannot be used: one without XTEST, one that wants
a cookie the script does not have, a screen the server does not have
(:N.5), a keymap that cannot be read, one that lies once input flows. A script calls on for a few seconds;
its calls return in time and print nothing, it keeps no socket from its
failed tries, and the server sees it try again about once a second at most (the library waits 1 s, then 2 s, then
4 s before trying again), not once a call. The server counts the tries: an
Xvfb started with -audit 2 logs each connection with the client's pid."""

import contextlib
import os
import re
import tempfile
import time

import pytest

from harness import authority
from harness.fake_server import FakeServer, XServer, cut, generic_event
from harness.survival import CALL_BOUND, Script
from harness.xvfb import Xvfb

SPAN = 2.5  # seconds of calls


@contextlib.contextmanager
def audited(options=(), screen="", env=None):
    """An Xvfb that logs its connections; yields the display for the
    script, its environment, and a function that counts the tries of a pid."""
    with Xvfb("800x600", options=("-audit", "2", *options)) as server:
        def tries(pid):
            return sum(1 for line in server.printed()
                       if re.search(rf"client \d+ (connected|rejected) from .*pid={pid} ", line))
        yield server.display + screen, env or {}, tries


@contextlib.contextmanager
def without_xtest():
    with audited(("-extension", "XTEST")) as server:
        yield server


@contextlib.contextmanager
def wrong_cookie():
    with tempfile.TemporaryDirectory() as folder:
        server_file, client_file = os.path.join(folder, "server"), os.path.join(folder, "client")
        with open(server_file, "wb") as f:
            f.write(authority.for_server(authority.new_cookie()))
        with open(client_file, "wb") as f:
            f.write(authority.for_server(authority.new_cookie()))
        with audited(("-auth", server_file), env={"XAUTHORITY": client_file}) as server:
            yield server


@contextlib.contextmanager
def no_such_screen():
    with audited(screen=".5") as server:
        yield server


@contextlib.contextmanager
def unreadable_keymap():
    behaviour = XServer(lies={"xkb_get_map": cut(2000), "core_keyboard_mapping": cut(2000)})
    with FakeServer(behaviour) as server:
        yield server.display, {}, lambda pid: behaviour.connections


@contextlib.contextmanager
def lies_once_input_flows():
    behaviour = XServer(event=generic_event(0x00400000, 32), event_at="input")  # claims 16 MiB
    with FakeServer(behaviour) as server:
        yield server.display, {}, lambda pid: behaviour.connections


SERVERS = [without_xtest, wrong_cookie, no_such_screen, unreadable_keymap, lies_once_input_flows]
SERVER_IDS = ["no XTEST", "a wrong cookie", "no such screen (:N.5)", "a keymap that cannot be read",
              "a server that lies once input flows"]


@pytest.mark.parametrize("server", SERVERS, ids=SERVER_IDS)
def test_backoff(lua, server):
    with server() as (display, env, tries), tempfile.TemporaryDirectory() as folder:
        script = Script(lua, os.path.join(folder, "done"), display=display, env=env)
        try:
            started, longest, calls = time.monotonic(), 0.0, 0
            while time.monotonic() - started < SPAN:
                took, made = script.batch(25, "q")
                longest, calls = max(longest, took), calls + made
            elapsed = time.monotonic() - started
            sockets = script.sockets()
            status, out, err = script.finish()
            count = tries(script.process.pid)
        finally:
            script.kill()
        print(f"{count} connections in {elapsed:.1f} s of calls ({calls} calls, {count / elapsed:.2f} a second); "
              f"longest call {longest:.3f} s")
        assert (status, out, err) == (0, b"", b""), "exit status and output"
        assert longest <= CALL_BOUND, "no call took longer than the bound"
        assert 1 <= count <= 1 + elapsed, f"at most about one try a second: {count} in {elapsed:.1f} s"
        assert sockets == set(), "no socket kept from the failed tries"
