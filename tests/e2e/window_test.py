"""A real X client receives what a script does: the test window (a Tk text
area) gets clicks at the positions the script aimed at (pixels turned into
0..65535 units) and the text the script types, exactly; afterwards nothing
is held down."""

from harness.clients import screen_size
from harness.window import Window

TEXT = "hello world 2026"

# Clicks as (button function, x, y inside the text area).
CLICKS = [("left", 37, 23), ("right", 201, 9), ("left", 5, 41)]
BUTTON_NUMBER = {"left": 1, "middle": 2, "right": 3}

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


def test_window_receives_the_clicks_and_the_text(lua, observer, options):
    with Window(options.wish) as window:
        clicks = "\n".join(f'click("{b}", {x}, {y})' for b, x, y in CLICKS)
        problems = lua.run(SCRIPT.format(clicks=clicks, text=TEXT), args=(*screen_size(), window.left, window.top))
        text, got = window.report()
        window.close()
    assert problems == []
    assert got == [(BUTTON_NUMBER[b], x, y) for b, x, y in CLICKS], "clicks in the window's own pixels"
    assert text == TEXT
    assert observer.stop().held == [], "nothing left down"
