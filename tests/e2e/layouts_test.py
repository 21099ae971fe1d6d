"""Key codes keep their Windows meaning on every layout of the tests' table
(tests/tables/layout_texts.inc): a script's texts, typed with keyDown and
keyUp per character into real clients that turn keys into characters with
the server's XKB state (a Tk text area, and xterm), come out as Windows
types them on that layout. A few spare keycodes at most, no MappingNotify
storm for the other programs, the same text from every process in a row,
a layout or group changed while a script runs is followed, and with no
spare keycode left the keys that need one are skipped quietly.

Each row of the table sets its layout on the one server of the test file
(setxkbmap, the group locked by the bystander)."""

import subprocess
import time

import pytest

from harness.clients import Bystander, HANG_GUARD, LineReader, screen_size, wait_until
from harness.layouts import LAYOUTS, Keymaps
from harness.terminal import DELETE, END_KEY, Terminal
from harness.window import Window

# keyDown and keyUp of each character of the texts given, as
# examples/type_word.lua does; first a move to (x, y) in 0..65535 units
# when given (xterm takes the keys when the pointer is over it).
TYPE = """
local x, y, ending = ...
if x ~= "" then g.moveAbs(tonumber(x), tonumber(y)) end
local function type(text)
  for c in text:gmatch(".") do
    g.keyDown(c)
    g.keyUp(c)
  end
end
for i = 4, select("#", ...) do type((select(i, ...))) end
type(ending)
"""


def units(x, y):
    """The 0..65535 units that land on pixel (x, y)."""
    width, height = screen_size()
    return -(-x * 65536 // width), -(-y * 65536 // height)


@pytest.fixture(scope="module")
def bystander(options):
    with Bystander(options.bystander) as watching:
        yield watching


@pytest.fixture(scope="module")
def keymaps(bystander, tmp_path_factory, lua):
    return Keymaps(bystander, tmp_path_factory.mktemp("keymaps"), lua)


class Client:
    """The Tk window or xterm, and how a script's typing is read back."""

    def __init__(self, kind, options, bystander):
        self.kind = kind
        self.program = Window(options.wish) if kind == "tk" else Terminal(end=DELETE)

    def type(self, lua, texts):
        """Runs TYPE for `texts`; returns (problems, text the client got)."""
        if self.kind == "tk":
            problems = lua.run(TYPE, args=("", "", "", *texts))
            return problems, self.program.report()[0]
        x, y = units(*self.program.centre)
        problems = lua.run(TYPE, args=(x, y, END_KEY, *texts))
        return problems, self.program.text()

    def __enter__(self):
        self.program.__enter__()
        return self

    def __exit__(self, *failure):
        self.program.__exit__(*failure)


@pytest.mark.parametrize("kind", ["tk", "xterm"])
@pytest.mark.parametrize("name", list(LAYOUTS))
def test_types_what_windows_types(lua, options, bystander, keymaps, name, kind):
    layout = LAYOUTS[name]
    keymaps.set(layout)
    with Client(kind, options, bystander) as client:
        problems, got = client.type(lua, [text for text, _ in layout.texts])
    assert problems == []
    assert got == "".join(windows for _, windows in layout.texts), f"{name} in {kind}: {[t for t, _ in layout.texts]}"


# Moves the pointer to and fro for `seconds`, a call every 20 ms or so.
POINTER_ONLY = """
local seconds = tonumber((...))
local moves = 0
local start = os.time()
repeat
  g.moveRel(moves % 2 == 0 and 5 or -5, 0)
  moves = moves + 1
  if moves % 50 == 0 and os.difftime(os.time(), start) >= seconds then break end
  os.execute("sleep 0.02")
until false
"""

# The most spare keycodes the library binds at a time.
MOST_BINDINGS = 8


@pytest.mark.parametrize("name", ["us", "fr", "ru"])
def test_processes_in_a_row_type_the_same_and_bind_once(lua, options, bystander, keymaps, name):
    """On a fresh keymap a pointer-only first script that runs for seconds
    binds the few keys the keymap lacks, once; three typing scripts after it
    each type the same text and change the keymap no more."""
    layout = LAYOUTS[name]
    keymaps.set(layout)
    expected = "".join(windows for _, windows in layout.texts)
    with Window(options.wish) as window:
        assert lua.run(POINTER_ONLY, args=(3,)) == []
        first = bystander.mapping_notifies()
        assert first <= MOST_BINDINGS, f"{name}: MappingNotify events from the first script"
        before = ""
        for run in range(3):
            problems = lua.run(TYPE, args=("", "", "", *(text for text, _ in layout.texts)))
            got = window.report()[0]
            assert problems == []
            assert got[len(before):] == expected, f"{name}: typing script {run + 1}"
            assert bystander.mapping_notifies() == 0, f"{name}: MappingNotify events from typing script {run + 1}"
            before = got
    print(f"{name}: {first} MappingNotify events from the first script")


# Types each line it reads, then says "typed"; the test changes the layout
# between the lines.
LINES = """
local function type(text)
  for c in text:gmatch(".") do
    g.keyDown(c)
    g.keyUp(c)
  end
end
for line in io.lines() do
  type(line)
  io.write("typed\\n")
  io.flush()
end
"""

# How long the test gives the library after a change before the script
# types on: a change that came while the script was idle goes by from its
# next call, unless the script looked at the server's news (it does on a
# call every 20 ms) less than 30 ms before the change; then the keymap is
# fetched once the change has been quiet for that long.
SETTLE = 0.1

# Each row: the table's layout the script starts on, then the steps: a
# layout set with setxkbmap ("fr") or a group locked ("group 0"), and the
# table's layout whose first text the script must type then.
CHANGES = [
    ("setxkbmap us fr ru fr", "us", [("fr", "fr"), ("ru", "ru"), ("fr", "fr")]),
    ("us,ru group switches", "us_ru", [("group 0", "us"), ("group 1", "us_ru"), ("group 0", "us")]),
]


@pytest.mark.parametrize("start, steps", [row[1:] for row in CHANGES], ids=[row[0] for row in CHANGES])
def test_follows_a_change_while_the_script_runs(lua, options, bystander, keymaps, start, steps):
    keymaps.set(LAYOUTS[start])
    with Window(options.wish) as window:
        script = subprocess.Popen(lua.command(LINES), env=lua.environment(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        reader = LineReader(script.stdout, "the script")
        expected = ""
        for change, typing in [(None, start), *steps]:
            if change is not None and change.startswith("group "):
                bystander.lock(int(change.split()[1]))
            elif change is not None:
                keymaps.set(LAYOUTS[change])
            time.sleep(SETTLE)
            text, windows = LAYOUTS[typing].texts[0]
            script.stdin.write(text.encode() + b"\n")
            script.stdin.flush()
            assert reader.line() == "typed"
            expected += windows
            # Xlib takes a new keymap in as soon as it reads the news, also
            # for key events read in the same go and not handled yet: the
            # next change waits until the window has this text.
            wait_until(lambda: len(window.report()[0]) >= len(expected), f"{expected!r} in the window")
        script.stdin.close()
        assert script.wait(HANG_GUARD) == 0, script.stderr.read()
        got = window.report()[0]
    assert got == expected, f"{start}, then {steps}"


def core_keymap():
    """The server's keymap as core clients see it, a line per keycode."""
    return subprocess.run(["xmodmap", "-pke"], check=True, capture_output=True, text=True, timeout=10).stdout


def take_every_spare_keycode():
    """Gives each keycode that carries nothing a keysym, as other programs
    that bind keys of their own may; returns how many there were."""
    empty = [line.split()[1] for line in core_keymap().splitlines() if line.split("=")[1].strip() == ""]
    taken = [f"keycode {keycode} = VoidSymbol" for keycode in empty]
    subprocess.run(["xmodmap", *(arg for e in taken for arg in ("-e", e))], check=True, timeout=10)
    return len(empty)


@pytest.mark.parametrize("name", ["fr", "ru"])
def test_without_spare_keycodes_keys_are_skipped_quietly(lua, options, bystander, keymaps, name):
    """With no spare keycode left, the six keys that need one are skipped
    and nothing else changes: the texts come out whole, and the scripts
    change the keymap never, however long they run."""
    layout = LAYOUTS[name]
    keymaps.set(layout)
    assert take_every_spare_keycode() > 0
    bystander.mapping_notifies()
    before = core_keymap()
    with Window(options.wish) as window:
        assert lua.run(POINTER_ONLY, args=(2,)) == []
        assert bystander.mapping_notifies() == 0, f"{name}: MappingNotify events from a pointer-only script"
        # "|" and "~" are F13 and F15: nothing is pressed for them.
        texts = [f"|{text}~" for text, _ in layout.texts]
        problems = lua.run(TYPE, args=("", "", "", *texts))
        got = window.report()[0]
    assert problems == []
    assert got == "".join(windows for _, windows in layout.texts)
    assert bystander.mapping_notifies() == 0, f"{name}: MappingNotify events from a typing script"
    assert core_keymap() == before, "the keymap changed"
