"""Nothing glimwerk pressed stays down: a script that fails in the middle of
a hotkey or while it holds keys, one that ends holding Shift and buttons,
and a native host that closes interpreters while they hold keys. Afterwards
the server holds no key and no button: the observer's events show every
press released, in reverse order, and the server's own state (QueryKeymap,
XInput 2's button state) agrees. Two interpreters in one process release
only what each of them pressed."""

import os
import subprocess

from harness.clients import HANG_GUARD, LineReader, Snapshot, Stuck, wait_until

# (label, script, what it must leave on the way: every press, then the
# releases the interpreter's close makes; the script's exit status).
SCRIPTS = [
    ("error in a hotkey's arguments presses nothing",
     'g.hotkey("ctrl", "shift", "nosuchkey")', [], 1),
    ("error while holding keys",
     'g.keyDown("ctrl") g.keyDown("shift") g.hotkey("alt", "nosuchkey")',
     ["key press Control_L", "key press Shift_L", "key release Shift_L", "key release Control_L"], 1),
    ("error raised by the script itself",
     'g.keyDown("shift") g.buttonDown("left") error("stopped half way")',
     ["key press Shift_L", "button press 1", "button release 1", "key release Shift_L"], 1),
    ("ends holding Shift and buttons",
     'g.keyDown("shift") g.buttonDown("right") g.buttonDown("x1")',
     ["key press Shift_L", "button press 3", "button press 8",
      "button release 8", "button release 3", "key release Shift_L"], 0),
    ("released by the script: nothing more",
     'g.keyDown("alt") g.keyUp("alt") g.releaseAll()', ["key press Alt_L", "key release Alt_L"], 0),
    ("releaseAll, then the close has nothing left",
     'g.keyDown("f5") g.buttonDown("x2") g.releaseAll()',
     ["key press F5", "button press 9", "button release 9", "key release F5"], 0),
]


def test_scripts(glimwerk, observer):
    """Each script in a fresh interpreter; the rows one after another."""
    for label, script, events, status in SCRIPTS:
        observer.mark()
        done = glimwerk.finish(script)
        seen = observer.mark()
        assert done.returncode == status, (label, done.stderr)
        assert seen.events == events, label
        assert seen.held == [], label


class Host:
    """tests/hosts/held_host.c with two chunks, one interpreter each."""

    def __init__(self, path, module_dir, first, second):
        self.process = subprocess.Popen([path, first, second], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=dict(os.environ, LUA_CPATH=os.path.join(module_dir, "?.so")))
        self.reader = LineReader(self.process.stdout, "the host")

    def expect(self, line):
        got = self.reader.line()
        if got != line:
            raise Stuck(f"host: expected {line!r}, got {got!r}")

    def go_on(self):
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()

    def end(self):
        self.process.stdin.close()
        return self.process.wait(HANG_GUARD)


def marks_until(observer, count, what):
    """Marks until `count` events came: the host's input goes out without a
    round trip, so the server may take it in a little later."""
    seen = Snapshot()

    def enough():
        mark = observer.mark()
        seen.events += mark.events
        seen.held, seen.pointer = mark.held, mark.pointer
        return len(seen.events) >= count
    wait_until(enough, what)
    return seen


def test_host_closes_interpreters_that_hold_keys(options, observer):
    first = 'local g = require "glimwerk" g.keyDown("ctrl") g.keyDown("a") g.buttonDown("left")'
    second = 'local g = require "glimwerk" g.keyDown("shift") g.buttonDown("x2")'
    observer.mark()
    host = Host(options.host, options.module_dir, first, second)
    host.expect("ran")
    held = marks_until(observer, 5, "the presses")
    host.go_on()
    host.expect("closed A")
    after_first = marks_until(observer, 3, "the first interpreter's releases")
    host.go_on()
    host.expect("closed B")
    after_second = marks_until(observer, 2, "the second interpreter's releases")
    assert host.end() == 0
    assert held.events == ["key press Control_L", "key press a", "button press 1",
                           "key press Shift_L", "button press 9"]
    assert {"button 1", "button 9"} <= set(held.held)
    assert after_first.events == ["button release 1", "key release a", "key release Control_L"]
    assert "button 9" in after_first.held, "the other interpreter's button stays down"
    assert after_second.events == ["button release 9", "key release Shift_L"]
    assert after_second.held == []
