"""Turns the results of scripts/bench into the table of ratios it prints,
docs/BENCHMARKS.md and the chart.

  report.py --results DIR --markdown FILE --chart FILE [--smoke]

DIR holds what the stages wrote: check.json (Google Benchmark), events.json
(with the typing of the texts), steady.json, windows.json (when the Windows
stage ran) and machine.json.
"""
import argparse
import json
import os
import subprocess

METHOD_LABELS = {
    "limit": "the limit: C loop, one send() per request on its own socket",
    "floor": "libxcb: C loop, xcb_test_fake_input + xcb_flush",
    "ours_lua51": "ours, lua5.1",
    "ours_luajit": "ours, luajit",
    "xlib": "Xlib: XTestFakeKeyEvent + XFlush",
    "python_xlib": "python3-xlib: fake_input + flush",
    "xdotool": "xdotool, chained in one process",
}
LOOKUP_LABELS = {
    "check": "check (ours)",
    "gperf": "gperf perfect hash",
    "unordered_map": "std::unordered_map",
    "length_first_byte": "by length, then first byte (a table of buckets)",
    "binary_search": "sorted array + binary search",
    "linear_strcmp": "linear scan, strcmp in table order",
}
CHART_LABELS = {"limit": "limit (C, send)", "floor": "libxcb (C)", "ours_lua51": "ours, lua5.1",
                "ours_luajit": "ours, luajit", "xlib": "Xlib", "python_xlib": "python3-xlib", "xdotool": "xdotool",
                "check": "check (ours)", "gperf": "gperf", "unordered_map": "unordered_map",
                "length_first_byte": "length, first byte", "binary_search": "binary search",
                "linear_strcmp": "linear strcmp"}
WORKLOADS = [("half_misses", "50% misses"), ("all_hits", "all hits"), ("all_misses", "all misses")]
TYPISTS = {
    "limit": "the limit: C loop, one send() per request",
    "ours_lua51": "ours, glimwerk.type() through lua5.1",
    "ours_luajit": "ours, glimwerk.type() through luajit",
    "xdotool": "xdotool type --delay 0",
}
TEXT_LABELS = {
    "mixed": "mixed text (15 characters no key has)",
    "latin1": "Latin-1 text (8 characters no key has)",
}


def load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def lookup_ns(check):
    """ns per lookup: the median over repetitions when there were several."""
    ns = {}
    for b in check["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        load, method = b["run_name"].split("/")
        ns.setdefault(load, {})[method] = b["real_time"]
    return ns


def verdict(ratio, goal, lower_is_better=True):
    met = ratio <= goal if lower_is_better else ratio >= goal
    return "yes" if met else "**no**"


def rows(results):
    """(measure, ours, baseline, ratio, goal, met) for the table of ratios."""
    out = []
    events = results.get("events")
    if events:
        # The goal is on the sender's own processor time: a sender that
        # outruns the server fills the socket and then waits for it, so the
        # time from command to answer partly measures the server.
        for kind in ("keys", "moves"):
            limit = events[kind]["limit"]
            for ours in ("ours_lua51", "ours_luajit"):
                mine = events[kind][ours]
                r = mine["median_cpu_ns"] / limit["median_cpu_ns"]
                out.append((f"{kind}: {METHOD_LABELS[ours]} vs the limit, processor ns/event",
                            f"{mine['median_cpu_ns']:.0f}", f"{limit['median_cpu_ns']:.0f}", r, "<= 1.05",
                            verdict(r, 1.05)))
                r = mine["median_ns"] / limit["median_ns"]
                out.append((f"{kind}: {METHOD_LABELS[ours]} vs the limit, ns/event from command to answer",
                            f"{mine['median_ns']:.0f}", f"{limit['median_ns']:.0f}", r, "reported", ""))
        for peer in ("floor", "xlib", "python_xlib", "xdotool"):
            for kind in ("keys", "moves"):
                theirs = events[kind][peer]["median_ns"]
                r = events[kind]["ours_lua51"]["median_ns"] / theirs
                out.append((f"{kind}: ours (lua5.1) vs {METHOD_LABELS[peer]}",
                            f"{events[kind]['ours_lua51']['median_ns']:.0f}", f"{theirs:.0f}", r, "reported", ""))
        lat = events["latency"]
        for stat in ("median_ns", "p99_ns"):
            r = lat["ours_lua51"][stat] / lat["limit"][stat]
            out.append((f"latency to an observer, {stat[:-3]}, ours (lua5.1) vs the limit, us",
                        f"{lat['ours_lua51'][stat] / 1000:.1f}", f"{lat['limit'][stat] / 1000:.1f}", r, "<= 1.10",
                        verdict(r, 1.10)))
        th = events["threads"]
        one = th["1"]["median_events_per_s"]
        for n in ("2", "4", "8"):
            r = th[n]["median_events_per_s"] / one
            out.append((f"threads: {n} vs 1, aggregate events/s", f"{th[n]['median_events_per_s']:.0f}",
                        f"{one:.0f}", r, ">= 1.00" if n == "8" else "reported",
                        verdict(r, 1.0, lower_is_better=False) if n == "8" else ""))
        lost = events["threads_lost"]
        out.append(("threads: events lost (sent - seen by the observer)", str(lost), "0", None, "0",
                    "yes" if lost == 0 else "**no**"))
        out += typing_rows(events.get("typing") or {})
    check = results.get("check")
    if check:
        ns = lookup_ns(check)
        for load, title in WORKLOADS:
            r = ns[load]["check"] / ns[load]["gperf"]
            goal = 1.10 if load == "half_misses" else 1.00
            out.append((f"check, {title}: ours vs gperf, ns/lookup", f"{ns[load]['check']:.2f}",
                        f"{ns[load]['gperf']:.2f}", r, f"<= {goal:.2f}", verdict(r, goal)))
    steady = results.get("steady")
    if steady:
        calls, made = steady["long_run_calls"], steady["long_run_allocations"]
        out.append((f"steady state: heap allocations over {calls} calls", str(made), "0", None, "0",
                    "yes" if made == 0 else "**no**"))
        out.append(("steady state: heap allocations in 40000 calls (ctest)", str(steady["allocations_40k"]), "0",
                    None, "0", "yes" if steady["allocations_40k"] == 0 else "**no**"))
        out.append(("steady state: socket writes per event (ctest)", f"{steady['writes_per_event']:.4f}", "1",
                    None, "1", "yes" if steady["writes_per_event"] <= 1.0002 else "**no**"))
    for abi, win in windows_abis(results):
        for kind in ("keys", "moves"):
            r = win[kind]["ours_ns"] / win[kind]["floor_ns"]
            out.append((f"Windows {abi} (Wine), {kind}: ours via lua.exe vs C loop of SendInput, ns/call",
                        f"{win[kind]['ours_ns']:.0f}", f"{win[kind]['floor_ns']:.0f}", r, "<= 1.10",
                        verdict(r, 1.10)))
        if "text" in win:
            r = win["text"]["ours_ns"] / win["text"]["floor_ns"]
            out.append((f"Windows {abi} (Wine), type() of the mixed text: glimwerk via lua.exe vs C loop of "
                        "KEYEVENTF_UNICODE SendInput, ns/character", f"{win['text']['ours_ns']:.0f}",
                        f"{win['text']['floor_ns']:.0f}", r, "<= 1.10", verdict(r, 1.10)))
    return out


def per_key_event(text, sender):
    """ns per key event that reached the server, when the observer counted them."""
    events = (text.get("events") or {}).get(sender)
    return text["senders"][sender]["median_ns"] / events if events else None


def typing_rows(typing):
    """type() against xdotool (time per text) and against the limit (per key event)."""
    out = []
    for name, text in typing.items():
        goal = name == "mixed"  # the goals are for the mixed text; the other shows type() without recycling
        senders = text["senders"]
        for ours in ("ours_lua51", "ours_luajit"):
            interpreter = {"ours_lua51": "lua5.1", "ours_luajit": "luajit"}[ours]
            ms, theirs = senders[ours]["median_ns"] / 1e6, senders["xdotool"]["median_ns"] / 1e6
            r = ms / theirs
            out.append((f"type(), {text['characters']} characters of {TEXT_LABELS.get(name, name)}: ours ({interpreter}) "
                        "vs xdotool type --delay 0, ms per text", f"{ms:.1f}", f"{theirs:.1f}", r,
                        "<= 0.05" if goal else "reported", verdict(r, 0.05) if goal else ""))
            ns, limit = per_key_event(text, ours), per_key_event(text, "limit")
            if ns and limit:
                r = ns / limit
                out.append((f"type(), {TEXT_LABELS.get(name, name)}: ours ({interpreter}) vs the limit, ns per key "
                            "event", f"{ns:.0f}", f"{limit:.0f}", r, "<= 1.20" if goal else "reported",
                            verdict(r, 1.20) if goal else ""))
    return out


def windows_abis(results):
    """(ABI, figures) of each Windows DLL that ran: win32 under 32-bit Wine, win64 under 64-bit Wine."""
    win = results.get("windows") or {}
    return [(abi, win[abi]) for abi in ("win32", "win64") if abi in win]


def table(results):
    lines = ["| Measure | Ours | Baseline | Ratio | Goal | Met |", "|---|---:|---:|---:|---|---|"]
    for measure, ours, base, ratio, goal, met in rows(results):
        lines.append(f"| {measure} | {ours} | {base} | {'' if ratio is None else f'{ratio:.2f}x'} | {goal} | {met} |")
    return "\n".join(lines)


def missed(results):
    """The goals this run missed, one line each, for under the table."""
    lines = [f"- {measure}: {ours} against {base}" + ("" if ratio is None else f", {ratio:.2f}x") + f" (goal {goal})"
             for measure, ours, base, ratio, goal, met in rows(results) if met == "**no**"]
    if not lines:
        return "Every goal was met in this run.\n"
    return "Goals missed in this run:\n\n" + "\n".join(lines) + "\n"


def plain_table(results):
    out = []
    table_rows = rows(results)
    width = max((len(r[0]) for r in table_rows), default=0)
    for measure, ours, base, ratio, goal, met in table_rows:
        ratio_text = "" if ratio is None else f"{ratio:6.2f}x"
        out.append(f"{measure:{width}} {ours:>9} {base:>9} {ratio_text:>8}  {goal:15} {met.strip('*')}")
    return "\n".join(out)


def chart(results, path, work):
    """Three panels: events/s per method (keys, moves), ns per lookup, and
    the time to type each text."""
    events, check = results.get("events"), results.get("check")
    with open(os.path.join(work, "events.dat"), "w") as f:
        for m in METHOD_LABELS:
            if events:
                f.write(f'"{CHART_LABELS[m]}" {1e9 / events["keys"][m]["median_ns"]:.0f} '
                        f'{1e9 / events["moves"][m]["median_ns"]:.0f}\n')
    for abi, win in windows_abis(results):
        with open(os.path.join(work, "events.dat"), "a") as f:
            f.write(f'"Wine {abi}: C SendInput" {1e9 / win["keys"]["floor_ns"]:.0f} '
                    f'{1e9 / win["moves"]["floor_ns"]:.0f}\n')
            f.write(f'"Wine {abi}: ours" {1e9 / win["keys"]["ours_ns"]:.0f} {1e9 / win["moves"]["ours_ns"]:.0f}\n')
    with open(os.path.join(work, "lookups.dat"), "w") as f:
        if check:
            ns = lookup_ns(check)
            for m in LOOKUP_LABELS:
                f.write(f'"{CHART_LABELS[m]}" ' + " ".join(f"{ns[w][m]:.2f}" for w, _ in WORKLOADS)
                        + "\n")
    typing = (events or {}).get("typing") or {}
    texts = list(typing)
    with open(os.path.join(work, "typing.dat"), "w") as f:
        for m in TYPISTS:
            if texts and all(m in typing[t]["senders"] for t in texts):
                f.write(f'"{CHART_LABELS.get(m, m)}" '
                        + " ".join(f'{typing[t]["senders"][m]["median_ns"] / 1e6:.2f}' for t in texts) + "\n")
        for abi, win in windows_abis(results):
            if "text" in win and "mixed" in typing:
                chars = typing["mixed"]["characters"]
                for who, key in (("C SendInput", "floor_ns"), ("ours", "ours_ns")):
                    f.write(f'"Wine {abi}: {who}" {win["text"][key] * chars / 1e6:.2f}'
                            + " NaN" * (len(texts) - 1) + "\n")
    typing_plot = ", ".join(f'"{work}/typing.dat" using {i + 2}' + (":xtic(1)" if i == 0 else "")
                            + f' title "{TEXT_LABELS.get(t, t)}"' for i, t in enumerate(texts))
    script = f"""
set terminal pngcairo size 2000,650 font "DejaVu Sans,10" noenhanced
set output "{path}"
set multiplot layout 1,3
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set logscale y
set grid ytics
set xtics rotate by -30 left
set key top left opaque box
set title "Events per second per method, on Xvfb; the Wine bars are the Windows builds (higher is better)"
set ylabel "events/s"
plot "{work}/events.dat" using 2:xtic(1) title "keys", "" using 3 title "absolute moves"
set title "check(): ns per lookup (lower is better)"
set ylabel "ns per lookup"
plot "{work}/lookups.dat" using 2:xtic(1) title "50% misses", "" using 3 title "all hits", "" using 4 title "all misses"
set key top right opaque box
set title "Typing a text of {typing[texts[0]]["characters"] if texts else 0} characters: ms per text (lower is better)"
set ylabel "ms per text"
{"plot " + typing_plot if texts else "unset title"}
unset multiplot
"""
    with open(os.path.join(work, "chart.gp"), "w") as f:
        f.write(script)
    subprocess.run(["gnuplot", os.path.join(work, "chart.gp")], check=True)


def md(title, headers, body):
    """A Markdown table under a heading; the first column left, the rest right."""
    lines = [f"### {title}\n", "| " + " | ".join(headers) + " |", "|---|" + "---:|" * (len(headers) - 1)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in body]
    return "\n".join(lines) + "\n"


def details(results):
    out = []
    events = results.get("events")
    if events:
        limit = {kind: events[kind]["limit"] for kind in ("keys", "moves")}
        body = []
        for m, label in METHOD_LABELS.items():
            row = [label]
            for kind in ("keys", "moves"):
                v = events[kind][m]
                row += [f"{v['median_ns']:.0f}", f"{v['median_cpu_ns']:.0f}",
                        f"{v['median_cpu_ns'] / limit[kind]['median_cpu_ns']:.2f}x"]
            body.append(row)
        out.append(md("Per event on Xvfb, ns (median over rounds): from command to answer, and the sender's processor "
                      "time", ["Method", "keys", "keys, processor", "vs the limit", "absolute moves", "moves, processor",
                               "vs the limit"], body))
        out.append(md("Latency to an observer in another process, us", ["Sender", "median", "p99", "events"],
                      [(METHOD_LABELS[m], f"{v['median_ns'] / 1000:.1f}", f"{v['p99_ns'] / 1000:.1f}", v["events"])
                       for m, v in events["latency"].items()]))
        one = events["threads"]["1"]["median_events_per_s"]
        out.append(md("Threads sharing the connection", ["Threads", "events/s, all threads", "vs 1 thread"],
                      [(n, f"{v['median_events_per_s']:.0f}", f"{v['median_events_per_s'] / one:.2f}x")
                       for n, v in events["threads"].items()]))
        out.append(f"Events lost across all thread runs: {events['threads_lost']}.\n")
        for name, text in (events.get("typing") or {}).items():
            limit = per_key_event(text, "limit")
            body = []
            for m, label in TYPISTS.items():
                ns = per_key_event(text, m)
                body.append((label, f"{text['senders'][m]['median_ns'] / 1e6:.1f}",
                             f"{text['senders'][m]['median_cpu_ns'] / 1e6:.1f}",
                             (text.get("events") or {}).get(m, ""), "" if ns is None else f"{ns:.0f}",
                             "" if ns is None or not limit else f"{ns / limit:.2f}x"))
            out.append(md(f"Typing {text['characters']} characters of {TEXT_LABELS.get(name, name)} on Xvfb",
                          ["Typist", "ms per text", "processor ms", "key events seen", "ns per key event",
                           "vs the limit"], body))
    check = results.get("check")
    if check:
        ns = lookup_ns(check)
        out.append(md("check(), ns per lookup (median over repetitions)", ["Lookup"] + [t for _, t in WORKLOADS],
                      [[label] + [f"{ns[w][m]:.2f}" for w, _ in WORKLOADS] for m, label in LOOKUP_LABELS.items()]))
    steady = results.get("steady")
    if steady:
        calls = steady["syscalls_per_event"]
        names = sorted(set(calls["ours"]) | set(calls["limit"]) | set(calls["floor"]))
        body = [(f"`{name}` per event", f"{calls['ours'].get(name, 0):.2f}", f"{calls['limit'].get(name, 0):.2f}",
                 f"{calls['floor'].get(name, 0):.2f}") for name in names]
        body.append((f"heap allocations over {steady['long_run_calls']} calls", str(steady["long_run_allocations"]),
                     "", ""))
        out.append(md("Steady state", ["What", "ours (lua5.1)", "the limit", "libxcb"], body))
    body = [(f"{abi} {kind}" + (" (type() of the mixed text, per character)" if kind == "text" else ""),
             f"{win[kind]['floor_ns']:.0f}", f"{win[kind]['ours_ns']:.0f}",
             f"{win[kind]['ours_ns'] / win[kind]['floor_ns']:.2f}x")
            for abi, win in windows_abis(results) for kind in ("keys", "moves", "text") if kind in win]
    if body:
        out.append(md("Windows DLLs under Wine, ns per call (median over rounds)",
                      ["Workload", "C loop of SendInput", "ours via lua.exe", "ratio"], body))
    return "\n".join(out)


def machine_text(m):
    return "\n".join(f"- {k}: {v}" for k, v in m.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", required=True)
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--chart", required=True)
    parser.add_argument("--notes", help="a Markdown file with what the figures mean, put after the tables")
    args = parser.parse_args()
    results = {name: load(args.results, f"{name}.json") for name in ("check", "events", "steady", "windows", "machine")}
    print(plain_table(results))
    chart(results, args.chart, args.results)
    notes = ""
    if args.notes and os.path.exists(args.notes):
        with open(args.notes) as f:
            notes = f.read()
    page = f"""# Benchmarks

Made by `scripts/bench` on {results['machine']['date']}; run it again to refresh this page. Ratios are ours
over the baseline, measured side by side in one run (the senders take turns, round after round), as medians
of many rounds. Figures move from run to run and machine to machine; the ratios are what to compare.

## Ratios

{table(results)}

{missed(results)}
![events per second per method, and ns per lookup per method]({os.path.basename(args.chart)})

## Figures

{details(results)}
{notes}
## The machine

{machine_text(results['machine'])}
"""
    with open(args.markdown, "w") as f:
        f.write(page)


main()
