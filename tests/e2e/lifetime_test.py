"""Load and unload: a native host links Lua 5.1 or LuaJIT and, 1000 times in
one process, opens an interpreter, requires the module, makes calls and
closes the interpreter, which unloads the module. Nothing may stay behind:
the module is unmapped after each close, descriptors, threads and resident
memory are the same after the last cycle as after the warm-up, and every
event of every cycle reaches the server (the observer counts them). The
same cycles then run against a display with no server and against one that
hangs up at once."""

import pytest

from harness.clients import first_difference, run_host
from harness.fake_server import FakeServer

CYCLES = 1000
WARMUP = 10  # cycles before the first comparison point: caches fill, libstdc++ stays

# One cycle's calls and the events the server must see, on a 1024x768
# screen; `even` alternates the positions and keys so every call changes
# something the observer can see.
ROWS = [
    ("g.moveAbs(even and 16384 or 49152, 32768)", lambda even: [f"motion {256 if even else 768} 384"]),
    ("g.moveRel(1, -1)", lambda even: [f"motion {257 if even else 769} 383"]),
    ("local k = even and 'k' or 'j' g.keyDown(k) g.keyUp(k)",
     lambda even: [f"key press {'k' if even else 'j'}", f"key release {'k' if even else 'j'}"]),
    ("g.leftDown() g.leftUp()", lambda even: ["button press 1", "button release 1"]),
    ("g.rightDown() g.rightUp()", lambda even: ["button press 3", "button release 3"]),
]

CHUNK = "local cycle = ... local even = cycle % 2 == 0\nlocal g = require '_Glimwerk'\n" + "\n".join(
    calls for calls, _ in ROWS)


def expected_events():
    return [event for cycle in range(1, CYCLES + 1) for _, events in ROWS for event in events(cycle % 2 == 0)]


def parse(output):
    """The host's lines: `at CYCLE fds N threads N rss_kb N` and the counts."""
    at, counts = {}, {}
    for line in output.splitlines():
        words = line.split() or [""]
        if words[0] == "at":
            at[int(words[1])] = dict(zip(words[2::2], map(int, words[3::2])))
        elif words[0] == "cycles":
            counts = dict(zip(words[::2], map(int, words[1::2])))
    return at, counts


# Where the cycles run: the test's own server, whose observer must see every
# event, or a display whose connection fails (at the socket, or in the
# set-up exchange), where every call tries again and nothing may pile up
# either. A refusing server takes the same way out as one that hangs up.
@pytest.mark.parametrize("behaviour", ["live", None, "close"],
                         ids=["live server", "no server on the display", "server hangs up at once"])
def test_cycles(options, observer, behaviour):
    fake = None if behaviour == "live" else FakeServer(behaviour)
    observer.mark()
    try:
        done = run_host(options.host, options.module_dir, (CYCLES, WARMUP, CHUNK), display=fake and fake.display)
    finally:
        if fake:
            fake.close()
    seen = observer.mark()
    at, counts = parse(done.stdout.decode())
    early, last, start = at.get(WARMUP, {}), at.get(CYCLES, {}), at.get(0, {})
    expected = expected_events() if behaviour == "live" else []
    print(f"{counts.get('cycles')} cycles; "
          + ", ".join(f"{what} {start.get(what)} at start, {early.get(what)} after cycle {WARMUP}, "
                      f"{last.get(what)} at the end" for what in ("fds", "threads", "rss_kb"))
          + f"; events {len(expected)} expected, {len(seen.events)} observed")
    assert done.returncode == 0, "host exit status"
    assert done.stderr.decode(errors="replace")[-2000:] == "", "host's standard error"
    assert counts.get("cycles") == CYCLES, "cycles run"
    assert counts.get("loaded") == CYCLES, "cycles with the module mapped before the close"
    assert counts.get("unmapped") == CYCLES, "cycles with the module unmapped after the close"
    for what in ("fds", "threads"):
        assert last.get(what) == early.get(what), f"{what} after cycle {WARMUP} and after cycle {CYCLES}"
    if options.rss_slack_kb is None:
        print("resident memory not compared: a sanitizer runtime keeps data of its own per load")
    else:
        growth = last.get("rss_kb", 0) - early.get("rss_kb", 0)
        assert growth <= options.rss_slack_kb, f"resident memory grew by at most {options.rss_slack_kb} KiB"
    assert seen.events == expected, first_difference(expected, seen.events)
    assert seen.held == [], "nothing left down"
