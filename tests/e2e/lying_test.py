"""Servers that lie (harness/fake_server.py's XServer, which speaks enough X
for the backend): a set-up reply whose vendor, screen, depth or visual counts
say more than it holds, keymap replies (XKB GetMap and GetNames, the core
keyboard and modifier maps) shorter than they claim, a reply that claims
more than ever comes, and a GenericEvent cut short, after the set-up reply
or once input flows, and then nothing. Whatever the lie, the script runs to
its end and exits 0 without a word, every call returns in time, and so does
the goodbye when the interpreter closes; a script holds no socket but the
one connection in use. Where the lie leaves a way to work
(XKB's map refused, the core map taken instead; a server gone quiet that
still reads), the first key and the last reach the server; where it does
not, glimwerk's ready() says why. Under the asan preset these rows run with
AddressSanitizer, which fails a read past any reply."""

import os
import subprocess
import tempfile

import pytest

from harness.clients import HANG_GUARD, wait_until
from harness.fake_server import FakeServer, XServer, claims_more, cut, generic_event, setup_accepted
from harness.functions import ALL_CALLS
from harness.survival import Script, survives

# Every function, between a first key and a last one (funcUp comes before
# funcDown in the table: the key it pressed is let go at the end). The
# backend looks at what the server sent every 20 ms or so: the script spends
# 50 ms after its first key, so that the later calls find what came.
PAUSE = "local t0 = os.clock() repeat until os.clock() - t0 > 0.05"
CALLS = ['g.keyDown("a")', 'g.keyUp("a")', PAUSE, *ALL_CALLS, "g.funcUp('{')", 'g.keyDown("z")', 'g.keyUp("z")']
A, Z = 38, 52  # their keycodes on the captured keymap (Xvfb's)

READY = 'local w = require "glimwerk" local ok, why = w.ready() io.write(tostring(ok), " ", tostring(why))'


NO_XKB = (b"XTEST",)
CUT_GE = generic_event(10, 40)  # 72 bytes stated, 40 sent
HUGE_GE = generic_event(0x00400000, 32)  # 16 MiB stated

# (what the server does, the screen the name asks for, whether keys get
# through, what ready() says when they do not: {} stands for the display)
ROWS = [
    (lambda: XServer(setup_accepted(stated={"vendor": 200})), "", False,
     "cannot connect to {}: the server's set-up reply is malformed"),
    (lambda: XServer(setup_accepted(stated={"vendor": 60000})), "", False,
     "cannot connect to {}: the server's set-up reply is malformed"),
    (lambda: XServer(setup_accepted(stated={"screens": 2})), ".1", False,
     "cannot connect to {}: the server's set-up reply is malformed"),
    (lambda: XServer(setup_accepted(stated={"depths": 5})), "", False,
     "cannot connect to {}: the server's set-up reply is malformed"),
    (lambda: XServer(setup_accepted(stated={"visuals": 9})), "", False,
     "cannot connect to {}: the server's set-up reply is malformed"),
    (lambda: XServer(setup_accepted()[:100]), "", False,
     "cannot connect to {}: the server did not answer within 1 s"),
    (lambda: XServer(lies={"xkb_get_map": cut(2000)}), "", True, None),
    (lambda: XServer(lies={"xkb_get_names": cut(200)}), "", True, None),
    (lambda: XServer(lies={"core_keyboard_mapping": cut(2000)}, extensions=NO_XKB), "", False,
     "cannot use {}: the X server's keymap could not be read"),
    (lambda: XServer(lies={"core_modifier_mapping": cut(48)}, extensions=NO_XKB), "", False,
     "cannot use {}: the X server's keymap could not be read"),
    (lambda: XServer(lies={"xkb_get_map": cut(2000), "core_keyboard_mapping": cut(2000)}), "", False,
     "cannot use {}: the X server's keymap could not be read"),
    (lambda: XServer(lies={"xkb_get_map": claims_more(1000)}), "", False,
     "cannot use {}: the X server's keymap could not be read"),
    (lambda: XServer(lies={"core_modifier_mapping": claims_more(1000)}), "", False,
     "cannot use {}: the X server did not answer in time"),
    (lambda: XServer(event=CUT_GE, event_at="set-up"), "", False,
     "cannot use {}: the X server did not answer in time"),
    (lambda: XServer(event=CUT_GE, event_at="input"), "", True, None),
    # The lie ends the connection; the server answers but cannot be used,
    # so the calls after it back off instead of connecting again at once.
    (lambda: XServer(event=HUGE_GE, event_at="input"), "", "first", None),
]
ROW_IDS = ["set-up: vendor length 200 of 20", "set-up: vendor length 60000", "set-up: 2 screens of 1, DISPLAY :N.1",
           "set-up: 5 depths of 1", "set-up: 9 visuals of 1", "set-up reply cut short",
           "XKB GetMap shorter than it claims", "XKB GetNames shorter than it claims",
           "core keyboard map shorter than it claims, no XKB", "core modifier map shorter than it claims, no XKB",
           "XKB and core keyboard maps shorter than they claim", "XKB GetMap claims the replies after it",
           "the last keymap reply claims more than ever comes",
           "GenericEvent cut short after the set-up reply, then nothing",
           "GenericEvent cut short once input flows, then nothing",
           "GenericEvent of 16 MiB once input flows"]


def sockets_after_calls(lua, display, folder):
    """The sockets a script holds after a batch of calls."""
    script = Script(lua, os.path.join(folder, "done"), display=display)
    try:
        script.batch(10, "q")
        return script.sockets()
    finally:
        script.kill()


@pytest.mark.parametrize("make, screen, works, message", ROWS, ids=ROW_IDS)
def test_lying_server(lua, make, screen, works, message):
    behaviour = make()
    with FakeServer(behaviour) as server, tempfile.TemporaryDirectory() as folder:
        display = server.display + screen
        run = survives(lua, display, CALLS)
        wait_until(behaviour.settled, "the server to read all the script sent")
        keys, connections = behaviour.keys(), behaviour.connections
        sockets = sockets_after_calls(lua, display, folder)
        said = subprocess.run(lua.command(READY), env=lua.environment(display), capture_output=True,
                              timeout=HANG_GUARD)
        print(f"{behaviour.connections} connections; keys {keys[:2]} ... {keys[-2:]}; "
              f"longest call {run.longest:.3f} s, goodbye {run.ending:.3f} s; ready() {said.stdout!r}")
        assert (said.returncode, said.stderr) == (0, b""), "the ready() script"
        if works == "first":
            assert len(sockets) <= 1, "no connection but the one in use"
            # The lie may be seen before the first key's release goes out.
            assert keys[:1] == [("press", A)], "the first key"
            assert keys[1:] in ([], [("release", A)]), "nothing after the lie: the calls back off"
            assert connections == 1, "not connected again at once"
            return
        assert len(sockets) == (1 if works else 0), "the connection in use, and no other"
        if works:
            assert keys[:2] == [("press", A), ("release", A)], "the first key"
            assert keys[-2:] == [("press", Z), ("release", Z)], "the last key"
        else:
            assert keys == [], "no key sent"
            assert said.stdout.decode() == f"false {message.format(display)}", "ready() says why"
