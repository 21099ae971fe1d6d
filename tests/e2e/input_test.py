"""Exactly the expected device events, in order and nothing more, for tables
of script calls: every printable byte as a key, the modifier and odd-argument
calls, the three buttons, and absolute and relative moves with clamping.

Each row runs in its own interpreter; afterwards no key or button may be held
and the pointer must stand where the row says. Then the whole table runs in
one interpreter, which must give the rows' events one after another.

One class per table (ctest runs one per test, e.g. input_test.py::TestKeys),
one test per row: -k "TestMoves and corner" runs one row."""

import pytest

from harness.clients import first_difference, screen_size

# What the server should see for each Windows key code (X keysym names).
KEYSYM_OF_CODE = {
    17: "Control_L", 18: "Alt_L", 32: "space", 33: "Prior", 34: "Next", 35: "End", 36: "Home",
    37: "Left", 38: "Up", 39: "Right", 40: "Down", 41: "Select", 42: "Print", 43: "Execute",
    44: "Print", 45: "Insert", 46: "Delete", 47: "Help", 91: "Super_L", 92: "Super_R", 93: "Menu",
    95: "XF86Sleep", 106: "KP_Multiply", 107: "KP_Add", 108: "KP_Separator", 109: "KP_Subtract",
    110: "KP_Decimal", 111: "KP_Divide",
    **{code: chr(code) for code in range(48, 58)},
    **{code: chr(code).lower() for code in range(65, 91)},
    **{96 + n: f"KP_{n}" for n in range(10)},
    **{112 + n: f"F{n + 1}" for n in range(24)},
}


def tap(keysym):
    return [f"key press {keysym}", f"key release {keysym}"] if keysym else []


def byte_rows():
    """keyDown/keyUp of every printable byte: a..z count as A..Z."""
    for byte in range(32, 127):
        code = byte - 32 if ord("a") <= byte <= ord("z") else byte
        call = f"g.keyDown(string.char({byte})) g.keyUp(string.char({byte}))"
        yield f"byte {byte} {chr(byte)!r}", call, tap(KEYSYM_OF_CODE.get(code)), None


def modifier_rows():
    chord = ["key press Control_L", "key press x", "key release x", "key release Control_L"]
    yield "ctrl", "g.ctrlDown() g.ctrlUp()", tap("Control_L"), None
    yield "alt", "g.altDown() g.altUp()", tap("Alt_L"), None
    yield "enter presses Control", "g.enterDown() g.enterUp()", tap("Control_L"), None
    yield "ctrl+x chord", 'g.ctrlDown() g.keyDown("x") g.keyUp("x") g.ctrlUp()', chord, None
    yield "alt and ctrl", "g.altDown() g.ctrlDown() g.ctrlUp() g.altUp()", [
        "key press Alt_L", "key press Control_L", "key release Control_L", "key release Alt_L"], None
    yield "funcDown is keyDown", 'g.funcDown("{") g.funcUp("{")', tap("F12"), None
    yield "funcDown of F1 presses f", 'g.funcDown("F1") g.funcUp("F1")', tap("f"), None
    yield "shiftDown adds no Shift", 'g.shiftDown("q") g.shiftUp("q")', tap("q"), None
    yield "pressed by one, released by another", 'g.shiftDown("k") g.funcUp("k")', tap("k"), None
    yield "first byte only", 'g.keyDown("HOME") g.keyUp("HOME")', tap("h"), None
    yield "number as text", "g.keyDown(7) g.keyUp(7)", tap("7"), None
    yield "number's first digit", "g.keyDown(42) g.keyUp(42)", tap("4"), None
    yield "extra arguments ignored", 'g.keyDown("m", "n", 1) g.keyUp("m", {})', tap("m"), None
    for label, text in (("empty string", ""), ("NUL", "\\0"), ("tab", "\\t"), ("byte 127", "\\127"),
                        ("byte 128", "\\128"), ("byte 255", "\\255"), ("UTF-8 e acute", "\\195\\169")):
        yield label, f'g.keyDown("{text}") g.keyUp("{text}") g.shiftDown("{text}")', [], None
    yield "argument errors inject nothing", (
        "assert(not pcall(g.keyDown)) assert(not pcall(g.keyDown, {})) "
        "assert(not pcall(g.funcUp, nil)) assert(not pcall(g.shiftDown, true))"), [], None
    bound = [e for k in ("F13", "F14", "F15", "KP_0", "Select", "Execute") for e in tap(k)]
    yield "bound keys again after their first use", (
        'for _ = 1, 2 do for c in ("|}~`)+"):gmatch(".") do g.keyDown(c) g.keyUp(c) end end'), 2 * bound, None


def button_rows():
    def click(button):
        return [f"button press {button}", f"button release {button}"]

    yield "left", "g.leftDown() g.leftUp()", click(1), None
    yield "middle", "g.middleDown() g.middleUp()", click(2), None
    yield "right", "g.rightDown() g.rightUp()", click(3), None
    yield "nested", "g.leftDown() g.rightDown() g.middleDown() g.middleUp() g.rightUp() g.leftUp()", [
        "button press 1", "button press 3", "button press 2",
        "button release 2", "button release 3", "button release 1"], None
    yield "extra arguments ignored", "g.rightDown(1, 2) g.rightUp('x')", click(3), None


MOVE_SCREEN = (1000, 700)  # not a power of two, so rounding shows


def move_rows():
    """Positions on a 1000x700 screen: x = v * 1000 // 65536 after v is
    clamped to 0..65535; relative moves are exact and the server confines."""
    start = "g.moveAbs(32768, 32768)"  # (500, 350)
    rows = [
        ("abs origin", "g.moveAbs(0, 0)", [(0, 0)]),
        ("abs centre", start, [(500, 350)]),
        ("abs far corner", "g.moveAbs(65535, 65535)", [(999, 699)]),
        ("abs rounds down", "g.moveAbs(65, 93) g.moveAbs(66, 94)", [(0, 0), (1, 1)]),
        ("abs arbitrary", "g.moveAbs(12345, 54321)", [(188, 580)]),
        ("abs same place twice", "g.moveAbs(6554, 6554) g.moveAbs(6554, 6554)", [(100, 70)] * 2),
        ("abs negative", "g.moveAbs(-1, -100000)", [(0, 0)]),
        ("abs past the end", "g.moveAbs(65536, 70000)", [(999, 699)]),
        ("abs 32-bit limits", "g.moveAbs(2147483647, -2147483648)", [(999, 0)]),
        ("abs past 32 bits does not wrap",
         "g.moveAbs(4294967296 + 32768, -4294967296 + 32768)", [(999, 0)]),
        ("abs 2^53", "g.moveAbs(9007199254740992, -9007199254740992)", [(999, 0)]),
        ("abs 2^62", "g.moveAbs(4611686018427387904, -4611686018427387904)", [(999, 0)]),
        ("extra arguments ignored", "g.moveAbs(0, 65535, 5, 'x')", [(0, 699)]),
        ("rel small", f"{start} g.moveRel(5, -3)", [(500, 350), (505, 347)]),
        ("rel steps", f"{start} g.moveRel(1, 0) g.moveRel(1, 0) g.moveRel(0, 1)",
         [(500, 350), (501, 350), (502, 350), (502, 351)]),
        ("rel exactly to the edge", f"{start} g.moveRel(-500, 349)", [(500, 350), (0, 699)]),
        ("rel past the edge is confined", f"{start} g.moveRel(-501, -351)", [(500, 350), (0, 0)]),
        ("rel along an edge", "g.moveAbs(0, 0) g.moveRel(-1, 1)", [(0, 0), (0, 1)]),
        ("rel zero stays put", f"{start} g.moveRel(0, 0)", [(500, 350), (500, 350)]),
        ("rel 16-bit limits", f"{start} g.moveRel(32767, -32768)", [(500, 350), (999, 0)]),
        ("rel past 16 bits does not wrap", f"{start} g.moveRel(65526, -65526)",
         [(500, 350), (999, 0)]),
        ("rel past 32 bits does not wrap", f"{start} g.moveRel(4294967301, -4294967301)",
         [(500, 350), (999, 0)]),
        ("rel 2^53", f"{start} g.moveRel(-9007199254740992, 9007199254740992)",
         [(500, 350), (0, 699)]),
        ("argument errors inject nothing", f"{start} assert(not pcall(g.moveAbs, 5)) "
         "assert(not pcall(g.moveRel)) assert(not pcall(g.moveAbs, 'x', 1))", [(500, 350)]),
    ]
    for label, calls, positions in rows:
        yield label, calls, [f"motion {x} {y}" for x, y in positions], positions[-1]


def pytest_generate_tests(metafunc):
    """Each row of the class's table as a test of its own, named by its label."""
    if "row" in metafunc.fixturenames:
        rows = list(metafunc.cls.rows())
        metafunc.parametrize("row", rows, ids=[label for label, _, _, _ in rows])


class Table:
    rows = None

    def test_row(self, lua, observer, row):
        _, calls, events, pointer = row
        observer.mark()
        problems = lua.run(calls)
        seen = observer.mark()
        assert problems == []
        assert seen.events == events
        assert seen.held == [], "nothing left down"
        if pointer:
            assert seen.pointer == pointer

    def test_whole_table_in_one_interpreter(self, lua, observer):
        rows = list(self.rows())
        observer.mark()
        problems = lua.run("\n".join(calls for _, calls, _, _ in rows))
        seen = observer.mark()
        assert problems == []
        expected = [event for _, _, events, _ in rows for event in events]
        assert seen.events == expected, first_difference(expected, seen.events)
        assert seen.held == [], "nothing left down"


class TestKeys(Table):
    rows = staticmethod(byte_rows)


class TestModifiers(Table):
    rows = staticmethod(modifier_rows)


class TestButtons(Table):
    rows = staticmethod(button_rows)


class TestMoves(Table):
    rows = staticmethod(move_rows)

    @pytest.fixture(autouse=True)
    def screen(self):
        assert screen_size() == MOVE_SCREEN, "the moves table needs a 1000x700 screen"
