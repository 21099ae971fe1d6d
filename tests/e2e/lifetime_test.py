"""Load and unload: a native host links Lua 5.1 or LuaJIT and, 1000 times in
one process, opens an interpreter, requires the module, makes calls and
closes the interpreter, which unloads the module. Nothing may stay behind:
the module is unmapped after each close, descriptors, threads and resident
memory are the same after the last cycle as after the warm-up, and every
event of every cycle reaches the server (the observer counts them). The
same cycles then run against a display with no server and against one that
hangs up at once."""

import os

from harness import Observer, Report, first_difference, host_arguments, main, run_host
from survival_test import FakeServer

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
SITUATIONS = [
    ("live server", "live"),
    ("no server on the display", None),
    ("server hangs up at once", "close"),
]


def cycles(report, args, label, behaviour, observer):
    fake = None if behaviour == "live" else FakeServer(behaviour)
    try:
        done = run_host(args, (CYCLES, WARMUP, CHUNK), display=fake and f":{fake.number}")
    finally:
        if fake:
            fake.close()
    seen = observer.mark()
    report.check(f"{label}: host exit status", 0, done.returncode)
    report.check(f"{label}: host's standard error", "", done.stderr.decode(errors="replace")[-2000:])
    at, counts = parse(done.stdout.decode())
    report.check(f"{label}: cycles run", CYCLES, counts.get("cycles"))
    report.check(f"{label}: cycles with the module mapped before the close", CYCLES, counts.get("loaded"))
    report.check(f"{label}: cycles with the module unmapped after the close", CYCLES, counts.get("unmapped"))
    early, last = at.get(WARMUP, {}), at.get(CYCLES, {})
    for what in ("fds", "threads"):
        report.check(f"{label}: {what} after cycle {WARMUP} and after cycle {CYCLES}",
                     early.get(what), last.get(what))
    growth = last.get("rss_kb", 0) - early.get("rss_kb", 0)
    if args.rss_slack_kb is not None:
        report.check(f"{label}: resident memory grew by at most {args.rss_slack_kb} KiB", True,
                     growth <= args.rss_slack_kb)
    expected = expected_events() if behaviour == "live" else []
    if seen.events != expected:
        report.fail(f"{label}: events", first_difference(expected, seen.events))
    else:
        report.passed += 1
    report.check(f"{label}: nothing left down", [], seen.held)
    start = at.get(0, {})
    print(f"lifetime, {label}: {counts.get('cycles')} cycles; "
          + ", ".join(f"{what} {start.get(what)} at start, {early.get(what)} after cycle {WARMUP}, "
                      f"{last.get(what)} at the end" for what in ("fds", "threads", "rss_kb"))
          + f"; events {len(expected)} expected, {len(seen.events)} observed")


def run():
    args = host_arguments([("--rss-slack-kb", dict(
        type=int, help="allowed growth of resident memory; unchecked when absent"))])
    report = Report(f"lifetime ({os.path.basename(args.host)})")
    if args.rss_slack_kb is None:
        print("resident memory not compared: a sanitizer runtime keeps data of its own per load")
    with Observer(args.observer) as observer:
        for label, behaviour in SITUATIONS:
            cycles(report, args, label, behaviour, observer)
    report.finish()


if __name__ == "__main__":
    main(run)
