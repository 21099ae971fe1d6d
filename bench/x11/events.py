"""Per-event benchmarks on the X server in $DISPLAY, for scripts/bench.

Every sender is a long-lived process that answers the commands of
worker.h; the coordinator times each batch from its command to its "done",
the same way for every sender, and takes the senders in turn, round after
round, so that all of them share the machine's state at the time. Figures
are medians over the rounds, of the time from command to answer and of
the processor time the sender used meanwhile (its own, not the server's). xdotool cannot take commands: it runs once per
batch, for K and for 2K keys (or moves), and the difference is its cost of
K keys without its start-up; the same for a text and the text twice.

Texts (--text NAME=FILE) are typed by the limit, by type() under both
interpreters and by xdotool, in turns as the events are; then once more by
each with the observer counting the key events that reached the server.

  events.py --build DIR --module-dir DIR [--rounds N] [--batch N]
            [--text NAME=FILE --text-rounds N] --out FILE
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

DEBIAN_PYTHON = "/usr/bin/python3"  # the interpreter python3-xlib is installed for


def exchange(process, name, line, last):
    """Writes one line to a helper; returns the lines it answers with, up to
    the one for which last(answer) holds, and that one."""
    process.stdin.write(line + "\n")
    process.stdin.flush()
    lines = []
    while True:
        answer = process.stdout.readline()
        if not answer:
            raise RuntimeError(f"{name} ended during '{line}'")
        if last(answer):
            return lines, answer
        lines.append(answer)


def children_cpu_ns():
    """Processor time of the children waited for so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return int((usage.ru_utime + usage.ru_stime) * 1e9)


class Worker:
    def __init__(self, name, argv, env=None):
        self.name = name
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=env, bufsize=1)
        self.cpu_ns = 0  # of the last command

    def used_ns(self):
        """The process's processor time so far, to the ns (it is waiting for
        a command when this is read, so the figure is complete)."""
        with open(f"/proc/{self.process.pid}/schedstat") as f:
            return int(f.read().split()[0])

    def command(self, line):
        """Sends one command; returns its lines and the time it took in ns."""
        used = self.used_ns()
        started = time.perf_counter_ns()
        lines, _ = exchange(self.process, self.name, line, lambda answer: answer == "done\n")
        took = time.perf_counter_ns() - started
        self.cpu_ns = self.used_ns() - used
        return lines, took

    def close(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        if self.process.wait(timeout=30) != 0:
            raise RuntimeError(f"{self.name} exited with {self.process.returncode}")


class Xdotool:
    """One process per batch; see the module's comment."""

    name = "xdotool"
    text = None
    cpu_ns = 0

    def command(self, line):
        if line.startswith("text "):
            self.text = line[5:]
            with open(self.text, encoding="utf-8", newline="") as f:
                once = f.read()
            with open(self.text + ".twice", "w", encoding="utf-8", newline="") as f:
                f.write(once + once)
            return [], 0
        if line == "type":
            used = children_cpu_ns()
            single = self.type_once(self.text)
            middle = children_cpu_ns()
            twice = self.type_once(self.text + ".twice")
            self.cpu_ns = (children_cpu_ns() - middle) - (middle - used)
            return [], twice - single
        kind, n = line.split()
        n = int(n)
        def run(count):
            if kind == "keys":
                args = ["key", "--delay", "0"] + ["a"] * (count // 2)
            else:
                args = []
                for i in range(count):
                    args += ["mousemove", "256", "192"] if i % 2 == 0 else ["mousemove", "512", "384"]
            started = time.perf_counter_ns()
            subprocess.run(["xdotool"] + args, check=True)
            return time.perf_counter_ns() - started
        used = children_cpu_ns()
        single = run(n)
        middle = children_cpu_ns()
        double = run(2 * n)
        self.cpu_ns = (children_cpu_ns() - middle) - (middle - used)
        return [], double - single

    def type_once(self, path=None):
        """Types the text (or the file `path`) in one process; its ns."""
        started = time.perf_counter_ns()
        subprocess.run(["xdotool", "type", "--delay", "0", "--file", path or self.text], check=True)
        return time.perf_counter_ns() - started

    def close(self):
        pass


class Observer:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        bufsize=1)
        if self.process.stdout.readline() != "ready\n":
            raise RuntimeError("the observer did not start")

    def ask(self, word):
        """"count": the number of events; "mark": their times in ns."""
        lines, last = exchange(self.process, "the observer", word,
                               lambda answer: answer.startswith("count ") or answer == "mark\n")
        return int(last.split()[1]) if word == "count" else [int(x) for x in lines]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def senders(build, module_dir):
    lua_env = dict(os.environ, LUA_CPATH=f"{module_dir}/?.so;{build}/?.so")
    here = os.path.dirname(os.path.abspath(__file__))
    return [
        Worker("limit", [f"{build}/limit"]),
        Worker("floor", [f"{build}/floor"]),
        Worker("ours_lua51", ["lua5.1", f"{here}/worker.lua"], lua_env),
        Worker("ours_luajit", ["luajit", f"{here}/worker.lua"], lua_env),
        Worker("xlib", [f"{build}/xlib_peer"]),
        Worker("python_xlib", [DEBIAN_PYTHON, f"{here}/python_xlib_peer.py"]),
        Xdotool(),
    ]


def progress(text):
    print(f"  {text}", file=sys.stderr, flush=True)


def per_event(workers, kind, rounds, batch):
    """Median ns per event of each sender, and its rounds."""
    slow = {"python_xlib": 4, "xdotool": 10}  # smaller batches for the slow ones
    samples = {w.name: [] for w in workers}
    cpu = {w.name: [] for w in workers}
    for w in workers:  # warm-up: connections open, keymaps bound, code paged in
        w.command(f"{kind} {max(2, batch // slow.get(w.name, 1)) & ~1}")
    for r in range(rounds):
        order = workers[r % len(workers):] + workers[:r % len(workers)]
        for w in order:
            n = max(2, batch // slow.get(w.name, 1)) & ~1
            _, ns = w.command(f"{kind} {n}")
            samples[w.name].append(ns / n)
            cpu[w.name].append(w.cpu_ns / n)
            time.sleep(0.002)  # let the server drain what it was sent
        if rounds >= 10 and (r + 1) % (rounds // 5) == 0:
            progress(f"{kind}: round {r + 1} of {rounds}")
    return {name: {"median_ns": statistics.median(s), "median_cpu_ns": statistics.median(cpu[name]),
                   "rounds": len(s)} for name, s in samples.items()}


def typing(workers, texts, rounds):
    """Per text and sender: median ns to type the whole text.

    The spare keycodes a process binds stay bound for the next one, and a
    process finds characters bound by another on the keymap: two type()
    processes together would hold twice the bindings one may take. So each
    of them types in a block of its own, in turns with the limit and
    xdotool, each block starting from the keymap the server started with
    (the limit clears the bindings of the text's characters as it reads the
    text)."""
    limit = next(w for w in workers if w.name == "limit")
    own = [w for w in workers if w.name.startswith("ours")]
    others = [w for w in workers if w not in own]
    result = {}
    for name, path in texts.items():
        with open(path, encoding="utf-8", newline="") as f:
            characters = len(f.read().replace("\r\n", "\n"))
        samples = {w.name: [] for w in workers}
        cpu = {w.name: [] for w in workers}
        for w in workers:
            w.command(f"text {path}")
        for typist in own:
            limit.command(f"text {path}")
            block = others + [typist]
            for w in block:
                w.command("type")  # warm-up: spare keycodes bound, code paged in
            for r in range(rounds):
                for w in block[r % len(block):] + block[:r % len(block)]:
                    _, ns = w.command("type")
                    samples[w.name].append(ns)
                    cpu[w.name].append(w.cpu_ns)
                    time.sleep(0.02)
            progress(f"text {name}: {rounds} rounds with {typist.name}")
        result[name] = {"characters": characters,
                        "senders": {n: {"median_ns": statistics.median(s), "median_cpu_ns": statistics.median(cpu[n]),
                                        "rounds": len(s)} for n, s in samples.items()}}
    limit.command(f"text {path}")
    return result


def count_typed(workers, texts, observer, result):
    """Adds to each text's figures the key events each sender's typing of it
    made, as the observer counted them, each from the server's own keymap."""
    limit = next(w for w in workers if w.name == "limit")
    for name, path in texts.items():
        events = {}
        for w in workers:
            limit.command(f"text {path}")
            w.command(f"text {path}")
            observer.ask("count")
            if isinstance(w, Xdotool):
                w.type_once()
            else:
                w.command("type")
            time.sleep(0.2)  # the last events reach the observer
            events[w.name] = observer.ask("count")
        result[name]["events"] = events


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100 * len(values)))]


def latency(workers, observer, rounds, events, gap_ns):
    """Per sender: what the observer saw, minus the time before each send."""
    seen = {w.name: [] for w in workers}
    observer.ask("mark")
    for r in range(rounds):
        for w in workers[r % len(workers):] + workers[:r % len(workers)]:
            lines, _ = w.command(f"lat-keys {events} {gap_ns}")
            sent = [int(x) for x in lines]
            got = observer.ask("mark")
            if len(got) != len(sent):
                raise RuntimeError(f"{w.name}: sent {len(sent)} events, the observer saw {len(got)}")
            seen[w.name] += [b - a for a, b in zip(sent, got)]
    return {name: {"median_ns": statistics.median(v), "p99_ns": percentile(v, 99), "events": len(v)}
            for name, v in seen.items()}


# The threads host (tests/hosts/threads_host.c) runs this in every thread
# before the start line, then the function it returns: thread i presses
# and releases its own letter, once before the start and N times after it.
THREADS_CHUNK = """
local index = ...
local g = require "_Glimwerk"
local key = string.char(97 + index)
g.keyDown(key) g.keyUp(key)
return function() for _ = 1, {pairs} do g.keyDown(key) g.keyUp(key) end end
"""


def run_threads(build, module_dir, n, events):
    """One run of the threads host: (events it timed, their rate)."""
    env = dict(os.environ, LUA_CPATH=f"{module_dir}/?.so")
    out = subprocess.run([f"{build}/threads_host", str(n), THREADS_CHUNK.format(pairs=events // 2)], env=env,
                         check=True, capture_output=True, text=True).stdout.split()
    timed = n * (events // 2 * 2)
    return timed, timed / float(out[3])


def threads(build, module_dir, counts, events, rounds):
    """Aggregate events/s per thread count, with nothing else on the server:
    an observer's raw events cost the server more than the senders do, and
    would make the server the limit for every count alike."""
    rates = {n: [] for n in counts}
    for r in range(rounds):
        for n in counts[r % len(counts):] + counts[:r % len(counts)]:
            rates[n].append(run_threads(build, module_dir, n, events)[1])
    return {str(n): {"median_events_per_s": statistics.median(v), "rounds": len(v)} for n, v in rates.items()}


def delivery(build, module_dir, observer, counts, events):
    """Events sent minus events the observer saw, over one run per count."""
    lost = 0
    observer.ask("count")
    for n in counts:
        sent, _ = run_threads(build, module_dir, n, events)
        # The timed events and each thread's press and release before them.
        lost += sent + 2 * n - observer.ask("count")
    return lost


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the bench build's bench/ folder")
    parser.add_argument("--module-dir", required=True, help="folder of _Glimwerk.so")
    parser.add_argument("--rounds", type=int, default=60)
    parser.add_argument("--batch", type=int, default=2000, help="events per batch")
    parser.add_argument("--latency-events", type=int, default=1000)
    parser.add_argument("--thread-events", type=int, default=40000, help="events per thread")
    parser.add_argument("--text", action="append", default=[], metavar="NAME=FILE", help="a text to type")
    parser.add_argument("--text-rounds", type=int, default=5)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    texts = dict(t.split("=", 1) for t in args.text)

    result = {}
    workers = senders(args.build, args.module_dir)
    typists = [w for w in workers if w.name in ("limit", "ours_lua51", "ours_luajit", "xdotool")]
    try:
        for kind in ("keys", "moves"):
            progress(f"{kind}: {args.rounds} rounds of {args.batch} events per sender")
            result[kind] = per_event(workers, kind, args.rounds, args.batch)
        if texts:
            progress(f"texts: {args.text_rounds} rounds of each text per typist")
            result["typing"] = typing(typists, texts, args.text_rounds)
        counts = [1, 2, 4, 8]
        progress(f"threads: 1, 2, 4, 8 threads, {args.thread_events} events each")
        result["threads"] = threads(args.build, args.module_dir, counts, args.thread_events,
                                    max(2, args.rounds // 6))
        observer = Observer(f"{args.build}/raw_observer")
        lat_rounds = max(2, args.rounds // 6)
        progress(f"latency: {lat_rounds} rounds of {args.latency_events} key events, 200 us apart")
        result["latency"] = latency([w for w in workers if w.name in ("limit", "floor", "ours_lua51")], observer,
                                    lat_rounds, args.latency_events, 200_000)
        progress("threads: every event delivered, seen by the observer")
        result["threads_lost"] = delivery(args.build, args.module_dir, observer, counts, args.thread_events)
        if texts:
            progress("texts: the key events each typist made, seen by the observer")
            count_typed(typists, texts, observer, result["typing"])
        observer.close()
    finally:
        for w in workers:
            w.close()
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


main()
