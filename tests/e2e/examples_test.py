"""The examples users copy (examples/*.lua), run as they are: on the bare
screen the observer sees exactly their events (a click at a pixel, a drag, a
Control chord); in a Tk window a click lands on the pixel aimed at, and typed
words with a Control+A (line start in Tk) between them give the text."""

import os

from harness import Lua, Observer, Report, arguments, main, screen_size
from window_test import Window

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


def run_example(lua, name, *args):
    """The example file itself, with its command-line arguments."""
    path = os.path.join(EXAMPLES, name)
    return lua.run(f"assert(loadfile({path!r}))(...)", args=args)


def check_drag(report, events, start, end):
    press, release = events.index("button press 1"), events.index("button release 1")
    report.check("drag.lua: at the start, then pressed", [f"motion {start[0]} {start[1]}"], events[press - 1:press])
    report.check("drag.lua: only moves while held", [], [e for e in events[press + 1:release] if not e.startswith("motion ")])
    report.check("drag.lua: released at the end", [f"motion {end[0]} {end[1]}", "button release 1"],
                 events[release - 1:release + 1])
    report.check("drag.lua: moves in steps", True, release - press - 1 >= 5)


def run():
    args = arguments([("--wish", "the wish executable")])
    width, height = screen_size()
    lua = Lua(args.lua, args.module_dir)
    report = Report("examples")

    def ran(label, problems):
        if problems:
            report.fail(label, "; ".join(problems))

    with Observer(args.observer) as observer:
        ran("click.lua", run_example(lua, "click.lua", 321, 123, width, height))
        seen = observer.mark()
        report.check("click.lua: its events", ["motion 321 123", "button press 1", "button release 1"], seen.events)
        report.check("click.lua: pointer", (321, 123), seen.pointer)

        start, end = (100, 200), (401, 251)
        ran("drag.lua", run_example(lua, "drag.lua", *start, *end, width, height))
        seen = observer.mark()
        if "button press 1" in seen.events and "button release 1" in seen.events:
            check_drag(report, seen.events, start, end)
        else:
            report.fail("drag.lua: a press and a release", f"observed {seen.events}")
        report.check("drag.lua: pointer", end, seen.pointer)

        ran("ctrl_chord.lua", run_example(lua, "ctrl_chord.lua", "c"))
        report.check("ctrl_chord.lua c: Control+C",
                     ["key press Control_L", "key press c", "key release c", "key release Control_L"],
                     observer.mark().events)

        window = Window(args.wish)
        ran("click.lua in the window", run_example(lua, "click.lua", window.left + 37, window.top + 23, width, height))
        ran("type_word.lua world", run_example(lua, "type_word.lua", "world"))
        ran("ctrl_chord.lua a", run_example(lua, "ctrl_chord.lua", "a"))
        ran("type_word.lua 'hello '", run_example(lua, "type_word.lua", "hello "))
        text, clicks = window.report()
        window.close()
        report.check("the window: the click on the pixel aimed at", [(1, 37, 23)], clicks)
        report.check("the window: words typed around Control+A", "hello world", text)
        report.check("nothing left down", [], observer.stop().held)
    report.finish()


if __name__ == "__main__":
    main(run)
