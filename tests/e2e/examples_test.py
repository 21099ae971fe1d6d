"""The examples users copy (examples/*.lua), run as they are: on the bare
screen the observer sees exactly their events (a click at a pixel, a drag, a
Control chord); in the test window a click lands on the pixel aimed at, and
typed words with a Control+A (line start in Tk) between them give the text."""

import os

from harness.clients import screen_size
from harness.window import Window

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


def run_example(lua, name, *args):
    """The example file itself, with its command-line arguments; asserts it
    ran to its end and printed nothing."""
    path = os.path.join(EXAMPLES, name)
    assert lua.run(f"assert(loadfile({path!r}))(...)", args=args) == [], name


def test_click(lua, observer):
    observer.mark()
    run_example(lua, "click.lua", 321, 123, *screen_size())
    seen = observer.mark()
    assert seen.events == ["motion 321 123", "button press 1", "button release 1"]
    assert seen.pointer == (321, 123)


def test_drag(lua, observer):
    start, end = (100, 200), (401, 251)
    observer.mark()
    run_example(lua, "drag.lua", *start, *end, *screen_size())
    seen = observer.mark()
    events = seen.events
    assert "button press 1" in events and "button release 1" in events, events
    press, release = events.index("button press 1"), events.index("button release 1")
    assert events[press - 1:press] == [f"motion {start[0]} {start[1]}"], "at the start, then pressed"
    assert [e for e in events[press + 1:release] if not e.startswith("motion ")] == [], "only moves while held"
    assert events[release - 1:release + 1] == [f"motion {end[0]} {end[1]}", "button release 1"], "released at the end"
    assert release - press - 1 >= 5, "moves in steps"
    assert seen.pointer == end


def test_ctrl_chord(lua, observer):
    observer.mark()
    run_example(lua, "ctrl_chord.lua", "c")
    assert observer.mark().events == ["key press Control_L", "key press c", "key release c", "key release Control_L"]


def test_in_the_window(lua, observer, options):
    width, height = screen_size()
    with Window(options.wish) as window:
        run_example(lua, "click.lua", window.left + 37, window.top + 23, width, height)
        run_example(lua, "type_word.lua", "world")
        run_example(lua, "ctrl_chord.lua", "a")
        run_example(lua, "type_word.lua", "hello ")
        text, clicks = window.report()
        window.close()
    assert clicks == [(1, 37, 23)], "the click on the pixel aimed at"
    assert text == "hello world", "words typed around Control+A"
    assert observer.stop().held == [], "nothing left down"
