"""Threads: 8 threads of one native host, each with its own interpreter, each
make 10^4 key press and release pairs and relative moves at the same time.
The observer outside the process must see exactly the events sent, and each
thread's events in the thread's own call order.

Every event tells which thread sent it: thread t alternates its own two
letters, and moves only along x by t + 1 pixels, right then left, so the
step between two motions names the thread and the direction."""

import re

from harness.clients import first_difference, run_host

THREADS = 8
PAIRS = 10_000

# Runs before the threads' start line; the function it returns, after it.
CHUNK = f"""
local index = ...
local g = require "_Glimwerk"
local keys = {{string.char(97 + 2 * index), string.char(98 + 2 * index)}}
local step = index + 1
return function()
  for i = 1, {PAIRS} do
    local k = keys[(i - 1) % 2 + 1]
    g.keyDown(k) g.keyUp(k)
    g.moveRel(i % 2 == 1 and step or -step, 0)
  end
end
"""


def expected_calls(thread):
    keys = chr(97 + 2 * thread), chr(98 + 2 * thread)
    for i in range(1, PAIRS + 1):
        key = keys[(i - 1) % 2]
        yield from (f"press {key}", f"release {key}", "right" if i % 2 == 1 else "left")


def attribute(events, pointer):
    """Each thread's events, in the order the server saw them, and the
    events no thread can have sent."""
    threads = [[] for _ in range(THREADS)]
    strays = []
    x, y = pointer
    for event in events:
        words = event.split()
        if words[0] == "key" and len(words[2]) == 1 and 0 <= ord(words[2]) - 97 < 2 * THREADS:
            threads[(ord(words[2]) - 97) // 2].append(f"{words[1]} {words[2]}")
        elif words[0] == "motion":
            new_x, new_y = int(words[1]), int(words[2])
            step = new_x - x
            if new_y == y and 1 <= abs(step) <= THREADS:
                threads[abs(step) - 1].append("right" if step > 0 else "left")
            else:
                strays.append(event)
            x, y = new_x, new_y
        else:
            strays.append(event)
    return threads, strays


def test_threads(options, observer):
    start = observer.mark().pointer
    done = run_host(options.host, options.module_dir, (THREADS, CHUNK))
    seen = observer.mark()
    sent = THREADS * PAIRS * 3
    threads, strays = attribute(seen.events, start)
    print(f"{THREADS} threads x {PAIRS} pairs; events {sent} sent, {len(seen.events)} observed, "
          f"{sum(len(t) for t in threads)} attributed to a thread")
    assert done.returncode == 0, "host exit status"
    assert done.stderr.decode(errors="replace")[-2000:] == "", "host's standard error"
    assert re.fullmatch(rf"threads {THREADS} seconds [0-9.]+\n", done.stdout.decode()), "host's output"
    assert len(seen.events) == sent, "events observed"
    assert strays[:5] == [], "events no thread sent"
    for thread, observed in enumerate(threads):
        expected = list(expected_calls(thread))
        assert observed == expected, f"thread {thread}: its own call order; " + first_difference(expected, observed)
    assert seen.held == [], "nothing left down"
    assert seen.pointer == start, "pointer back where it started"
