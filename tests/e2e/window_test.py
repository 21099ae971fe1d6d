"""A real X client receives what a script does: a Tk window gets clicks at
the positions the script aimed at (pixels turned into 0..65535 units) and
the text the script types, exactly; afterwards nothing is held down."""

import os
import subprocess

from harness import HANG_GUARD, LineReader, Lua, Observer, Report, TestFailure, arguments, main, screen_size

WINDOW = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "typing-window.tcl")
TEXT = "hello world 2026"

# Clicks as (button function, x, y inside the text area).
CLICKS = [("left", 37, 23), ("right", 201, 9), ("left", 5, 41)]

SCRIPT = """
local width, height, left, top = ...
local function units(pixel, size)  -- the smallest v with v * size // 65536 == pixel
  return math.ceil(pixel * 65536 / size)
end
local function click(button, x, y)
  g.moveAbs(units(left + x, width), units(top + y, height))
  g[button .. "Down"]()
  g[button .. "Up"]()
end
{clicks}
for c in ("{text}"):gmatch(".") do
  g.keyDown(c)
  g.keyUp(c)
end
"""


class Window:
    def __init__(self, wish):
        self.process = subprocess.Popen([wish, WINDOW], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.reader = LineReader(self.process.stdout, "the window")
        word, *geometry = self.reader.line().split()
        if word != "ready":
            raise TestFailure(f"window: expected 'ready', got {word!r}")
        self.left, self.top, self.width, self.height = map(int, geometry)

    def report(self):
        self.process.stdin.write(b"report\n")
        self.process.stdin.flush()
        text, clicks = None, []
        while (line := self.reader.line()) != "end":
            if line.startswith("text "):
                text = line[len("text "):]
            else:
                _, button, x, y = line.split()
                clicks.append((int(button), int(x), int(y)))
        return text, clicks

    def close(self):
        self.process.stdin.close()
        self.process.wait(HANG_GUARD)


def run():
    args = arguments([("--wish", "the wish executable")])
    lua = Lua(args.lua, args.module_dir)
    report = Report("window")
    with Observer(args.observer) as observer:
        window = Window(args.wish)
        clicks = "\n".join(f'click("{b}", {x}, {y})' for b, x, y in CLICKS)
        problems = lua.run(SCRIPT.format(clicks=clicks, text=TEXT),
                           args=(*screen_size(), window.left, window.top))
        if problems:
            report.fail("script", "; ".join(problems))
        text, got = window.report()
        window.close()
        button_number = {"left": 1, "middle": 2, "right": 3}
        report.check("clicks in the window's own pixels",
                     [(button_number[b], x, y) for b, x, y in CLICKS], got)
        report.check("typed text", TEXT, text)
        report.check("nothing left down", [], observer.stop().held)
    report.finish()


if __name__ == "__main__":
    main(run)
