"""The glimwerk examples users copy (examples/glimwerk/*.lua), run as they
are with their command-line arguments: on the bare screen the observer sees
a drag and a scroll exactly; in the test window the typed sentence, the
file name of the save example and the Windows demo's two lines arrive as
the characters they hold."""

import os
import subprocess

from harness.clients import HANG_GUARD
from harness.window import Window

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "glimwerk"))


def run_example(glimwerk, name, *args):
    """The example file itself; returns what it printed, after asserting
    that it ran to its end and wrote nothing to stderr."""
    done = subprocess.run([glimwerk.interpreter, os.path.join(EXAMPLES, name), *map(str, args)],
                          env=glimwerk.environment(), capture_output=True, timeout=HANG_GUARD)
    assert (done.returncode, done.stderr) == (0, b""), name
    return done.stdout.decode()


def test_drag(glimwerk, observer):
    observer.mark()
    printed = run_example(glimwerk, "drag.lua", 100, 200, 401, 251)
    seen = observer.mark()
    events = seen.events
    press, release = events.index("button press 1"), events.index("button release 1")
    assert events[press - 1] == "motion 100 200", "pressed at the start"
    assert [e for e in events[press + 1:release] if not e.startswith("motion ")] == [], "only moves while held"
    assert events[release - 1:] == ["motion 401 251", "button release 1"], "released at the end"
    assert release - press - 1 == 20, "in 20 steps"
    assert printed.split() == ["the", "pointer", "is", "at", "401", "251"]
    assert seen.held == []


def test_scroll_page(glimwerk, observer):
    def notches(button, count):
        return [f"button {way} {button}" for _ in range(count) for way in ("press", "release")]

    observer.mark()
    run_example(glimwerk, "scroll_page.lua", 320, 240, 3)
    events = observer.mark().events
    assert events == ["motion 320 240", *notches(5, 3), *notches(4, 3), *notches(7, 2), *notches(6, 2)]


def test_in_the_window(glimwerk, observer, options):
    with Window(options.wish) as window:
        run_example(glimwerk, "type_sentence.lua")
        sentence, _ = window.report()
        window.clear()
        run_example(glimwerk, "save_file.lua", "report-2026.txt")
        saved, _ = window.report()
        window.clear()
        run_example(glimwerk, "notepad.lua", window.left + 40, window.top + 30)
        demo, clicks = window.report()
        window.close()
    assert sentence == "Hello, World! Does it work? Yes: 100%.\n"
    assert saved == "report-2026.txt\n", "Ctrl+S types nothing in a text area; the name and Enter arrive"
    assert demo == ("Hello from Lua on Windows, typed by glimwerk: Grüße, 25 € — naïve café!\n"
                    "Second line, one character at a time.")
    assert clicks == [(1, 40, 30)]
    assert observer.stop().held == []
