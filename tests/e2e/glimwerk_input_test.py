"""glimwerk's functions, seen from outside by the observer: every key name
(src/keys/: the names, the aliases, letters and digits) presses and releases
the keysym of its meaning; the buttons and the wheel give their X button
numbers; moveTo lands on each pixel of a table, the edges included, and
move by exactly its pixels; position() and screenSize() agree with the
server; ready() says true here, false and why with no display. Bad
arguments raise Lua's standard errors and inject nothing.

One class per table (ctest runs one per test); -k "TestKeyNames and f5"
runs one row."""

import os
import re
import subprocess

import pytest

from harness.clients import LuaServer, first_difference, screen_size

KEYS = os.path.join(os.path.dirname(__file__), "..", "..", "src", "keys")

# The X keysym each Windows key code means; codes absent here have none on X.
KEYSYM_OF_CODE = {
    3: "Cancel", 8: "BackSpace", 9: "Tab", 12: "Clear", 13: "Return", 16: "Shift_L", 17: "Control_L",
    18: "Alt_L", 19: "Pause", 20: "Caps_Lock", 21: "Hangul", 23: "Hangul_Jeonja", 25: "Hangul_Hanja",
    27: "Escape", 28: "Henkan_Mode", 29: "Muhenkan", 32: "space", 33: "Prior", 34: "Next", 35: "End",
    36: "Home", 37: "Left", 38: "Up", 39: "Right", 40: "Down", 41: "Select", 42: "Print", 43: "Execute",
    44: "Print", 45: "Insert", 46: "Delete", 47: "Help", 91: "Super_L", 92: "Super_R", 93: "Menu",
    95: "XF86Sleep", 106: "KP_Multiply", 107: "KP_Add", 108: "KP_Separator", 109: "KP_Subtract",
    110: "KP_Decimal", 111: "KP_Divide", 144: "Num_Lock", 145: "Scroll_Lock", 160: "Shift_L",
    161: "Shift_R", 162: "Control_L", 163: "Control_R", 164: "Alt_L", 165: "Alt_R", 166: "XF86Back",
    167: "XF86Forward", 168: "XF86Refresh", 169: "XF86Stop", 170: "XF86Search", 171: "XF86Favorites",
    172: "XF86HomePage", 173: "XF86AudioMute", 174: "XF86AudioLowerVolume", 175: "XF86AudioRaiseVolume",
    176: "XF86AudioNext", 177: "XF86AudioPrev", 178: "XF86AudioStop", 179: "XF86AudioPlay",
    180: "XF86Mail", 181: "XF86AudioMedia", 182: "XF86MyComputer", 183: "XF86Calculator",
    186: "semicolon", 187: "equal", 188: "comma", 189: "minus", 190: "period", 191: "slash", 192: "grave",
    219: "bracketleft", 220: "backslash", 221: "bracketright", 222: "apostrophe", 226: "less", 254: "Clear",
    **{code: chr(code) for code in range(48, 58)},
    **{code: chr(code).lower() for code in range(65, 91)},
    **{96 + n: f"KP_{n}" for n in range(10)},
    **{112 + n: f"F{n + 1}" for n in range(24)},
}
# Key codes with no X meaning: IME modes, navigation, gamepad, vendor keys.
NO_KEYSYM = {22, 24, 26, 30, 31, 136, 137, 138, 139, 140, 141, 142, 143, 146, 147, 148, 149, 150,
             223, 225, 227, 228, 229, 230, *range(195, 219), *range(233, 254)}
MOUSE_AND_TEXT = {1, 2, 4, 5, 6, 231}  # refused as key names


def key_names():
    """(name, code) of every name the module takes, from its own tables."""
    rows = []
    for table in ("key_names.h", "more_key_names.h", "key_aliases.h"):
        with open(os.path.join(KEYS, table)) as source:
            rows += [(name, int(code)) for name, code in re.findall(r'\{"(\w+)", (\d+)\}', source.read())]
    return rows + [(c, ord(c.upper())) for c in "abcdefghijklmnopqrstuvwxyz0123456789"]


def test_every_key_code_is_decided():
    undecided = {code for _, code in key_names()} - set(KEYSYM_OF_CODE) - NO_KEYSYM - MOUSE_AND_TEXT
    assert undecided == set(), "key codes this test says nothing about"


KEY_ROWS = [(name, code) for name, code in key_names() if code in KEYSYM_OF_CODE]


@pytest.fixture(scope="module")
def interpreter(glimwerk):
    """One interpreter for a table: what it binds stays bound while the
    observer names the keys."""
    with LuaServer(glimwerk) as server:
        yield server


class TestKeyNames:
    @pytest.mark.parametrize("name, code", KEY_ROWS, ids=[name for name, _ in KEY_ROWS])
    def test_key(self, interpreter, observer, name, code):
        keysym = KEYSYM_OF_CODE[code]
        observer.mark()
        assert interpreter.run(f'g.key("{name}")') is None
        seen = observer.mark()
        assert seen.events == [f"key press {keysym}", f"key release {keysym}"]
        assert seen.held == []

    @pytest.mark.parametrize("spelling", ["enter", "Enter", "ENTER", "return", "Return"])
    def test_any_case(self, interpreter, observer, spelling):
        observer.mark()
        assert interpreter.run(f'g.keyDown("{spelling}") g.keyUp("{spelling}")') is None
        assert observer.mark().events == ["key press Return", "key release Return"]

    def test_hotkey_presses_in_order_and_releases_in_reverse(self, interpreter, observer):
        observer.mark()
        assert interpreter.run('g.hotkey("ctrl", "shift", "alt", "f4")') is None
        assert observer.mark().events == [
            "key press Control_L", "key press Shift_L", "key press Alt_L", "key press F4",
            "key release F4", "key release Alt_L", "key release Shift_L", "key release Control_L"]


BUTTON_ROWS = [
    ("left", "g.click()", ["button press 1", "button release 1"]),
    ("right", 'g.click("right")', ["button press 3", "button release 3"]),
    ("middle", 'g.click("middle")', ["button press 2", "button release 2"]),
    ("x1", 'g.click("x1")', ["button press 8", "button release 8"]),
    ("x2", 'g.click("x2")', ["button press 9", "button release 9"]),
    ("double", 'g.click("left", 2)', ["button press 1", "button release 1"] * 2),
    ("down and up", 'g.buttonDown("x2") g.buttonDown() g.buttonUp() g.buttonUp("x2")',
     ["button press 9", "button press 1", "button release 1", "button release 9"]),
    ("wheel up", "g.scroll(1)", ["button press 4", "button release 4"]),
    ("wheel down", "g.scroll(-1)", ["button press 5", "button release 5"]),
    ("wheel right", "g.scroll(0, 1)", ["button press 7", "button release 7"]),
    ("wheel left", "g.scroll(0, -1)", ["button press 6", "button release 6"]),
    ("three notches", "g.scroll(-3)", ["button press 5", "button release 5"] * 3),
    ("both ways", "g.scroll(2, -1)", ["button press 4", "button release 4"] * 2 + ["button press 6", "button release 6"]),
    ("no notches", "g.scroll(0, 0)", []),
]


class TestButtons:
    @pytest.mark.parametrize("calls, events", [r[1:] for r in BUTTON_ROWS], ids=[r[0] for r in BUTTON_ROWS])
    def test_button(self, glimwerk, observer, calls, events):
        observer.mark()
        assert glimwerk.run(calls) == []
        seen = observer.mark()
        assert seen.events == events
        assert seen.held == []


MOVE_SCREEN = (1000, 700)
W, H = MOVE_SCREEN
# moveTo(x, y) and the pixel it must reach (beyond the screen: its edge).
PIXELS = [
    ((0, 0), (0, 0)), ((W - 1, H - 1), (W - 1, H - 1)), ((W - 1, 0), (W - 1, 0)), ((0, H - 1), (0, H - 1)),
    ((1, 1), (1, 1)), ((W - 2, H - 2), (W - 2, H - 2)), ((500, 350), (500, 350)), ((123, 456), (123, 456)),
    ((999, 1), (999, 1)), ((333, 699), (333, 699)), ((-1, -1), (0, 0)), ((W, H), (W - 1, H - 1)),
    ((-5000, 300), (0, 300)), ((300, 99999), (300, H - 1)), ((2 ** 40, -2 ** 40), (W - 1, 0)),
]


class TestMoves:
    @pytest.fixture(autouse=True)
    def screen(self):
        assert screen_size() == MOVE_SCREEN, "the moves table needs a 1000x700 screen"

    @pytest.mark.parametrize("to, pixel", PIXELS, ids=[f"{x},{y}" for (x, y), _ in PIXELS])
    def test_move_to(self, glimwerk, observer, to, pixel):
        observer.mark()
        done = glimwerk.finish(f"g.moveTo({to[0]}, {to[1]}) print(g.position())")
        seen = observer.mark()
        assert done.returncode == 0, done.stderr
        assert seen.pointer == pixel
        assert seen.events[-1:] == [f"motion {pixel[0]} {pixel[1]}"] or seen.events == [], seen.events
        assert done.stdout.decode().split() == [str(pixel[0]), str(pixel[1])], "position() says where it is"

    def test_every_pixel_of_a_row_and_a_column(self, glimwerk, observer):
        observer.mark()
        assert glimwerk.run(f"for x = 0, {W - 1} do g.moveTo(x, 7) end for y = 0, {H - 1} do g.moveTo(9, y) end") == []
        expected = [f"motion {x} 7" for x in range(W)] + [f"motion 9 {y}" for y in range(H)]
        events = observer.mark().events
        assert events == expected, first_difference(expected, events)

    MOVES = [((500, 350), (5, -3), (505, 347)), ((500, 350), (-500, 349), (0, 699)),
             ((10, 10), (-20, -20), (0, 0)), ((990, 690), (100, 100), (999, 699)), ((0, 0), (0, 0), (0, 0))]

    @pytest.mark.parametrize("start, by, pixel", MOVES, ids=[f"{s} by {b}" for s, b, _ in MOVES])
    def test_move(self, glimwerk, observer, start, by, pixel):
        assert glimwerk.run(f"g.moveTo({start[0]}, {start[1]}) g.move({by[0]}, {by[1]})") == []
        assert observer.mark().pointer == pixel

    def test_position_follows_a_move_made_by_another_program(self, glimwerk, observer):
        subprocess.run(["xdotool", "mousemove", "77", "66"], check=True)
        observer.mark()
        done = glimwerk.finish("print(g.position())")
        assert done.stdout.decode().split() == ["77", "66"]

    def test_screen_size_is_the_servers(self, glimwerk):
        monitors = subprocess.run(["xrandr", "--listactivemonitors"], capture_output=True, text=True).stdout
        sizes = re.findall(r" (\d+)/\d+x(\d+)/\d+\+0\+0 ", monitors)
        assert sizes == [(str(W), str(H))], monitors
        assert glimwerk.finish("print(g.screenSize())").stdout.decode().split() == [str(W), str(H)]


NO_SERVER = ":4242"  # nothing listens there: the tests check


class TestReady:
    def test_ready_on_a_display(self, glimwerk):
        assert glimwerk.finish("print(g.ready())").stdout.decode().split() == ["true"]

    def test_no_display_set(self, glimwerk):
        done = glimwerk.finish("print(g.ready()) g.key('a') g.type('x') g.moveTo(1, 1) print(g.position())",
                               display=None)
        assert done.returncode == 0, done.stderr
        assert done.stdout.decode().splitlines() == ["false\tDISPLAY is not set", "nil"]

    def test_no_server_on_the_display(self, glimwerk):
        assert not os.path.exists(f"/tmp/.X11-unix/X{NO_SERVER[1:]}")
        done = glimwerk.finish("print(g.ready()) g.click() print(g.screenSize())", display=NO_SERVER)
        assert done.returncode == 0, done.stderr
        ready, size = done.stdout.decode().splitlines()
        assert ready.startswith(f"false\tcannot connect to {NO_SERVER}: "), ready
        assert size == "nil"


# (function, arguments in Lua, what the message must hold). Each raises
# "bad argument #N to 'NAME' (...)" as Lua's own functions do.
ERRORS = [
    ("keyDown", "", "#1 to 'keyDown' (string expected, got no value)"),
    ("keyDown", "'nosuchkey'", "#1 to 'keyDown' (unknown key name 'nosuchkey')"),
    ("keyUp", "'lbutton'", "#1 to 'keyUp' ('lbutton' is a mouse button, not a key)"),
    ("key", "'packet'", "#1 to 'key' ('PACKET' carries text"),
    ("key", "{}", "#1 to 'key' (string expected, got table)"),
    ("hotkey", "'ctrl', 'shift', 'nope'", "#3 to 'hotkey' (unknown key name 'nope')"),
    ("hotkey", "", "#1 to 'hotkey' (string expected, got no value)"),
    ("type", "", "#1 to 'type' (string expected, got no value)"),
    ("type", "'ok\\255'", "#1 to 'type' (invalid UTF-8 at byte 3)"),
    ("type", "'ab\\27c'", "#1 to 'type' (control character U+001B at byte 3)"),
    ("type", "'x', -1", "#2 to 'type' (seconds must be between 0 and 1000000)"),
    ("buttonDown", "'thumb'", "#1 to 'buttonDown' (invalid option 'thumb')"),
    ("buttonUp", "3", "#1 to 'buttonUp' (invalid option '3')"),
    ("click", "'left', 0", "#2 to 'click' (count must be between 1 and 100)"),
    ("click", "'left', 101", "#2 to 'click' (count must be between 1 and 100)"),
    ("scroll", "", "#1 to 'scroll' (number expected, got no value)"),
    ("scroll", "10001", "#1 to 'scroll' (notches must be between -10000 and 10000)"),
    ("scroll", "1, 'x'", "#2 to 'scroll' (number expected, got string)"),
    ("moveTo", "5", "#2 to 'moveTo' (number expected, got no value)"),
    ("moveTo", "0/0, 1", "#1 to 'moveTo' (number expected, got nan)"),
    ("move", "'a', 1", "#1 to 'move' (number expected, got string)"),
    ("sleep", "", "#1 to 'sleep' (number expected, got no value)"),
    ("sleep", "-1", "#1 to 'sleep' (seconds must be between 0 and 1000000)"),
]


class TestArgumentErrors:
    @pytest.mark.parametrize("function, arguments, message", ERRORS,
                             ids=[f"{f}({a})" for f, a, _ in ERRORS])
    def test_raises_and_injects_nothing(self, glimwerk, observer, function, arguments, message):
        observer.mark()
        done = glimwerk.finish(f"local ok, err = pcall(function() g.{function}({arguments}) end) print(ok) print(err)")
        seen = observer.mark()
        assert done.returncode == 0, done.stderr
        ok, error = done.stdout.decode().splitlines()
        assert ok == "false"
        assert f"bad argument {message}" in error
        assert seen.events == [], "nothing injected"
        assert seen.held == []
