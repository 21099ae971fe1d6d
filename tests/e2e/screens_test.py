"""The screen $DISPLAY names, on an Xvfb with two screens of different sizes
(800x600 and 1600x1200) that also listens on TCP: moves go to that screen,
wherever the pointer was, and moveAbs scales by that screen's size; keys
arrive, the first and the last. $DISPLAY may be written in any of the forms
Xlib takes ([::1]:N, inet6/..., unix:N, ...). On a server without RandR,
moves and clicks arrive too. The pointer's screen and place are read from
outside (the observer's QueryPointer)."""

import socket

import pytest

from harness.clients import Observer, kinds
from harness.xvfb import Xvfb

SIZES = {0: (800, 600), 1: (1600, 1200)}
FIRST, LAST = ["key press a", "key release a"], ["key press z", "key release z"]


@pytest.fixture(scope="module")
def two_screens():
    with Xvfb("800x600", options=("-screen", "1", "1600x1200x24", "-listen", "tcp")) as server:
        yield server


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


def run_keys_around(lua, display, call):
    """`call` between a first key and a last one, in one script on `display`."""
    problems = lua.run(f'g.keyDown("a") g.keyUp("a") {call} g.keyDown("z") g.keyUp("z")', display=display)
    assert problems == [], f"the script on {display}"


def place(lua, observer, server, screen):
    """Puts the pointer near the top left of `screen` (through the screen's
    own name) and checks it is there."""
    assert lua.run("g.moveAbs(8192, 8192)", display=f"{server.display}.{screen}") == [], "placing the pointer"
    seen = observer.mark()
    assert seen.screen == screen, f"the pointer placed on screen {screen}"


# (the screen the pointer starts on, the screen $DISPLAY names, the call,
# where the pointer must be then: (screen, x, y), x and y None for "anywhere")
MOVES = [
    (0, 1, "g.moveAbs(65535, 65535)", (1, 1599, 1199)),
    (1, 0, "g.moveAbs(65535, 65535)", (0, 799, 599)),
    (1, 1, "g.moveAbs(32768, 32768)", (1, 800, 600)),
    (0, 0, "g.moveAbs(32768, 32768)", (0, 400, 300)),
    (1, 0, "g.moveRel(10, 10)", (0, None, None)),
    (0, 1, "g.moveRel(10, 10)", (1, None, None)),
]
MOVE_IDS = ["from screen 0, :N.1 moveAbs(65535, 65535)", "from screen 1, :N.0 moveAbs(65535, 65535)",
            "from screen 1, :N.1 moveAbs(32768, 32768)", "from screen 0, :N.0 moveAbs(32768, 32768)",
            "from screen 1, :N.0 moveRel(10, 10)", "from screen 0, :N.1 moveRel(10, 10)"]


@pytest.mark.parametrize("start, named, call, expected", MOVES, ids=MOVE_IDS)
def test_moves_go_to_the_named_screen(lua, options, two_screens, start, named, call, expected):
    with Observer(options.observer, two_screens.display) as observer:
        place(lua, observer, two_screens, start)
        run_keys_around(lua, f"{two_screens.display}.{named}", call)
        seen = observer.mark()
        keys = [e for e in kinds(seen.events) if e.startswith("key")]
        screen, x, y = expected
        assert seen.screen == screen, f"the pointer's screen; at {seen.pointer}"
        if x is not None:
            assert seen.pointer == (x, y), "the pointer's place"
        assert keys == FIRST + LAST, "the first and the last key"
        assert observer.stop().held == [], "nothing left down"


# $DISPLAY forms Xlib takes, {} standing for the display number; the screen
# they name.
FORMS = [("[::1]:{}", 0), ("::1:{}", 0), ("inet6/[::1]:{}", 0), ("tcp/[::1]:{}", 0), ("[::1]:{}.1", 1),
         ("inet6/localhost:{}", 0), ("localhost:{}", 0), ("127.0.0.1:{}", 0), ("tcp/localhost:{}", 0),
         ("inet/127.0.0.1:{}.1", 1), ("unix:{}", 0), ("unix/:{}", 0), (":{}.0", 0), ("unix:{}.1", 1)]


@pytest.mark.parametrize("form, screen", FORMS, ids=[form.format("N") for form, _ in FORMS])
def test_display_forms(lua, options, two_screens, form, screen):
    if "::1" in form and not has_ipv6_loopback():
        pytest.skip("this machine has no IPv6 loopback")
    with Observer(options.observer, two_screens.display) as observer:
        place(lua, observer, two_screens, 1 - screen)
        run_keys_around(lua, form.format(two_screens.number), "g.moveAbs(65535, 65535)")
        seen = observer.mark()
        keys = [e for e in kinds(seen.events) if e.startswith("key")]
        width, height = SIZES[screen]
        assert (seen.screen, seen.pointer) == (screen, (width - 1, height - 1)), "the named screen's corner"
        assert keys == FIRST + LAST, "the first and the last key"
        assert observer.stop().held == [], "nothing left down"


def test_without_randr(lua, options):
    """Moves span the root and clicks arrive on a server without RandR."""
    with Xvfb("800x600", options=("-extension", "RANDR")) as server, \
            Observer(options.observer, server.display) as observer:
        observer.mark()
        run_keys_around(lua, server.display, "g.moveAbs(32768, 16384) g.leftDown() g.leftUp()")
        seen = observer.mark()
        assert kinds(seen.events) == FIRST + ["motion", "button press 1", "button release 1"] + LAST, "the events"
        assert seen.pointer == (400, 150), "the pointer's place"
        assert observer.stop().held == [], "nothing left down"
