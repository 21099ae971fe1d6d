"""A host with a timer of its own: a native host (tests/hosts/signals_host.c)
takes SIGALRM every 1 ms or every 100 us with a handler installed without
SA_RESTART, so the module's waits are interrupted again and again, while the
connection is made (the timer runs from the start) or while the script's
last calls and the goodbye are made (the timer starts after the first call
connected). In many short processes no key may be lost: the first key of
every process and its last arrive, and every process exits 0 in time
without a word on stderr."""

import re
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from harness.clients import HANG_GUARD, Observer, kinds
from harness.survival import CALL_BOUND

RUNS = 600  # processes per row
LANES = 4  # processes at a time, each lane with keys of its own

FIRST = 'g = require "_Glimwerk" g.keyDown("{first}") g.keyUp("{first}")'
REST = 'for i = 1, 20 do g.moveRel(1, 0) g.moveRel(-1, 0) end g.keyDown("{last}") g.keyUp("{last}")'


STARTS = {"start": "from the start", "after": "from after the first call"}


def lane_keys(lane):
    return "abcdefgh"[2 * lane], "abcdefgh"[2 * lane + 1]


def run_lane(host, env, period, when, lane, runs):
    """Runs the host `runs` times one after the other; returns what went
    wrong, and the signals handled in all and while closing."""
    first, last = lane_keys(lane)
    command = [host, str(period), when, FIRST.format(first=first), REST.format(last=last)]
    problems, handled, closing = [], 0, 0
    for run in range(runs):
        started = time.monotonic()
        done = subprocess.run(command, capture_output=True, env=env, timeout=HANG_GUARD)
        took = time.monotonic() - started
        said = re.fullmatch(rb"signals (\d+) closing (\d+)\n", done.stdout)
        if done.returncode != 0 or done.stderr or not said or took > CALL_BOUND:
            problems.append(f"lane {lane} run {run}: exit {done.returncode} in {took:.3f} s, "
                            f"stdout {done.stdout[:80]!r}, stderr {done.stderr[:160]!r}")
            continue
        handled += int(said[1])
        closing += int(said[2])
    return problems, handled, closing


@pytest.mark.parametrize("period, when", [(1000, "start"), (100, "start"), (1000, "after"), (100, "after")],
                         ids=["every 1 ms from the start", "every 100 us from the start",
                              "every 1 ms from after the first call", "every 100 us from after the first call"])
def test_no_key_lost(options, lua, period, when):
    env = lua.environment()
    with Observer(options.observer) as observer:
        observer.mark()
        with ThreadPoolExecutor(LANES) as pool:
            lanes = list(pool.map(lambda lane: run_lane(options.host, env, period, when, lane, RUNS // LANES),
                                  range(LANES)))
        problems = [p for lane in lanes for p in lane[0]]
        handled, closing = sum(lane[1] for lane in lanes), sum(lane[2] for lane in lanes)
        print(f"SIGALRM every {period} us {STARTS[when]}: {handled} signals handled in {RUNS} processes, "
              f"{closing} of them while the interpreter closed")
        assert problems == [], f"{len(problems)} of {RUNS} processes failed"
        assert handled > 0, "the timer interrupted the processes"
        # Every process made its goodbye round trip before it ended: one
        # mark now sees all the keys the server took in.
        events = kinds(observer.mark().events)
        seen = {f"{kind} {key}": events.count(f"key {kind} {key}") for lane in range(LANES)
                for key in lane_keys(lane) for kind in ("press", "release")}
        assert seen == dict.fromkeys(seen, RUNS // LANES), "the first and last key of every process"
        assert observer.stop().held == [], "nothing left down"
