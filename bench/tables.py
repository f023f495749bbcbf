"""Turns the outputs of one benchmark run into Markdown tables and puts each
into the document between its markers, <!-- bench:NAME --> and
<!-- /bench:NAME -->, leaving the prose around them as it is.

Usage: tables.py BUILD_DIR WORK_DIR DOCUMENT ROUNDS SECONDS READER_ROUNDS"""
import json
import platform
import re
import subprocess
import sys
import time
from pathlib import Path
from statistics import median

build, work, document = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
rounds, seconds = range(1, int(sys.argv[4]) + 1), float(sys.argv[5])
reader_rounds = range(1, int(sys.argv[6]) + 1)


def google_benchmark(path):
    """Median runs, CPU and wall time in µs, by name without options ("BM_Step/2000/1")."""
    runs = {}
    for run in json.loads((work / path).read_text())["benchmarks"]:
        if run.get("error_occurred"):
            sys.exit(f"tables.py: {run['name']}: {run['error_message']}")
        if run["run_type"] == "iteration" or run.get("aggregate_name") == "median":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
            run["cpu"], run["wall"] = run["cpu_time"] * scale, run["real_time"] * scale
            runs[short_name(run)] = run
    return runs


def short_name(run):
    """"BM_Step/2000/1" for "BM_Step/2000/1/iterations:300/repeats:7/process_time"."""
    return "/".join(part for part in run["run_name"].split("/") if ":" not in part and part != "process_time")


def repetitions(path):
    """CPU time in µs of each repetition, by name without options and repetition index."""
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}
    return {(short_name(run), run["repetition_index"]): run["cpu_time"] * scale[run["time_unit"]]
            for run in json.loads((work / path).read_text())["benchmarks"] if run["run_type"] == "iteration"}


def per_round(name, read):
    return [read((work / f"{name}-{n}").read_text()) for n in rounds]


def ratios(values, bases):
    return [value / base for value, base in zip(values, bases)]


def spread(values):
    return f"{min(values):.2f}–{max(values):.2f}"


def table(header, rows, align="---:"):
    return (f"| {' | '.join(header)} |\n|---|{(align + '|') * (len(header) - 1)}\n"
            + "".join(f"| {' | '.join(row)} |\n" for row in rows))


tables = {}

startup = google_benchmark("startup.json")
floor, both = startup["BM_ReadTableBytes"]["cpu"], startup["BM_BuildBoth"]["cpu"]
tables["startup"] = table(["Work", "CPU time, median", "Ratio to the floor"], [
    [label, f"{startup[name]['cpu']:.1f} µs", f"{startup[name]['cpu'] / floor:.1f}"] for name, label in [
        ("BM_ReadTableBytes", "Floor: reading every byte of the table once"),
        ("BM_BuildKKal", "`BuildKKal(BuiltInTableLines())`"), ("BM_BuildAgeOfYear", "`BuildAgeOfYear()`"),
        ("BM_BuildBoth", "Both, one after the other")]])

step = google_benchmark("step.json")
runs = {(lines, ratio): step[f"BM_Step/{lines}/{ratio}"] for ratio in (1, 2) for lines in (2000, 30000)}
tables["step"] = table(
    ["Lines in the log", "Pixel ratio", "Step, CPU", "Step, wall", "Paints per step", "Ratio to 2,000 lines",
     "Ratio 2 / ratio 1"],
    [[f"{lines:,}", str(ratio), f"{run['cpu']:.1f} µs", f"{run['wall']:.1f} µs", f"{run['paints_per_step']:.2f}",
      f"{run['cpu'] / runs[2000, ratio]['cpu']:.2f}",
      f"{run['cpu'] / runs[lines, 1]['cpu']:.2f}" if ratio == 2 else ""] for (lines, ratio), run in runs.items()])
memory = step["BM_LogBytesPerLine"]
tables["step"] += (f"\nHeap in use (`mallinfo2`, mapped blocks included): {memory['heap_short_mib']:.1f} MiB "
                   f"with 2,000 lines, {memory['heap_long_mib']:.1f} MiB with 30,000: "
                   f"**{memory['bytes_per_line']:.0f} bytes a line**.\n")
long_log = runs[30000, 1]["cpu"] / runs[2000, 1]["cpu"]

# The log's offsets: each letter beyond ASCII's variant against the ASCII-only log.
offsets = google_benchmark("log-offsets.json")
offset_work = [("BM_CharacterCount", "`characterCount()`"),
               ("BM_TextAtOffsetLine", "The middle line, as `textAtOffset(offset, LineBoundary)` gives it"),
               ("BM_OffsetOfLine", "The offset of a caret on the middle line, `cursorPosition()`")]
offset_cost = lambda name, variant: offsets[f"{name}/{variant}"]["cpu"]
offset_ratios = {name: max(offset_cost(name, v) for v in (1, 2, 3)) / offset_cost(name, 0) for name, _ in offset_work}
tables["log-offsets"] = table(
    ["On a log of 13,800 lines", "ASCII only", "“ż” at the start", "“ż” at the end", "“ż” typed and taken out",
     "Dearest / ASCII only"],
    [[label] + [f"{offset_cost(name, v) * 1e3:,.1f} ns" for v in range(4)] + [f"{offset_ratios[name]:.2f}"]
     for name, label in offset_work])
step_ratio2 = max(runs[lines, 2]["cpu"] / runs[lines, 1]["cpu"] for lines in (2000, 30000))

# hyperfine's results, one file a round, the two programs in the order run.sh gives them.
first = [json.loads((work / f"first-step-{n}.json").read_text())["results"] for n in rounds]
wall = [median(t * 1e3 for results in first for t in results[i]["times"]) for i in (0, 1)]
cpu = [median((results[i]["user"] + results[i]["system"]) * 1e3 for results in first) for i in (0, 1)]
tables["first-step"] = table(["", "draw-only", "orvane", "Ratio"], [
    [f"Wall time, median of {sum(len(results[1]['times']) for results in first)} runs", f"{wall[0]:.1f} ms",
     f"{wall[1]:.1f} ms", f"{wall[1] / wall[0]:.2f}"],
    ["CPU time (user + system), median of the rounds' means", f"{cpu[0]:.1f} ms", f"{cpu[1]:.1f} ms",
     f"{cpu[1] / cpu[0]:.2f}"]])

programs = {"draw-only": "draw-only", "draw-only-text": "draw-only with one label and one button",
            "orvane": "`orvane`", "orvane-ratio2": "`orvane`, `QT_SCALE_FACTOR=2`",
            "orvane-without-reader": "`orvane` on a session bus with the accessibility bus, no screen reader",
            "orvane-with-reader": "`orvane` with a screen reader listening"}
per_s = {name: per_round(f"cpu-{name}", lambda text: float(re.search(r"^([\d.]+),msec,task-clock", text, re.M)
                                                               .group(1)) / seconds) for name in programs}
rss = {name: median(per_round(f"rss-{name}", lambda text: int(text.split()[1]) / 1024)) for name in programs}
tables["whole"] = table(["Program", "CPU per second, median", "Ratio to draw-only, median of rounds (range)",
                         "Peak RSS, median"], [
    [label, f"{median(per_s[name]):.2f} ms", f"{median(ratios(per_s[name], per_s['draw-only'])):.2f} "
     f"({spread(ratios(per_s[name], per_s['draw-only']))})", f"{rss[name]:.1f} MiB"]
    for name, label in programs.items()])
vs_draw, scale2 = (ratios(per_s[name], per_s[base]) for name, base in
                   [("orvane", "draw-only"), ("orvane-ratio2", "orvane")])
tables["whole"] += f"\nRounds of `QT_SCALE_FACTOR=2` against 1: {spread(scale2)}.\n"
extra_mib = rss["orvane"] - rss["draw-only-text"]
text_mib = rss["draw-only-text"] - rss["draw-only"]
cpu_s = lambda name: f"{median(per_s[name]):.2f} ms"

# The same X server with a screen reader and without: in each round two
# bench_step processes taking turns run by run, and the whole program in the
# rounds above.
sides = ("without", "with")
on_display = {reader: [google_benchmark(f"step-{reader}-reader-{n}.json") for n in reader_rounds] for reader in sides}
for reader, files in on_display.items():
    for runs_of_round in files:
        for name, run in runs_of_round.items():
            if run["reader"] != (reader == "with"):
                sys.exit(f"tables.py: {name}, meant to run {reader} a screen reader, found Qt's accessibility "
                         f"bridge {'off' if reader == 'with' else 'on'}")
# A repetition with a screen reader against the same one without, which ran
# just before or after it; a round's ratio is the median of its pairs'.
reps = {reader: [repetitions(f"step-{reader}-reader-{n}.json") for n in reader_rounds] for reader in sides}
reader_step, reader_step_rounds = {}, {}
for lines in (2000, 30000):
    name = f"BM_Step/{lines}/1"
    reader_step[lines] = {reader: [cpu for round_reps in reps[reader] for (run, _), cpu in round_reps.items()
                                   if run == name] for reader in sides}
    reader_step_rounds[lines] = [median(cpu / without[key] for key, cpu in with_.items() if key[0] == name)
                                 for with_, without in zip(reps["with"], reps["without"])]
reader_step_ratio = {lines: median(rounds_) for lines, rounds_ in reader_step_rounds.items()}
dearer_lines = max(reader_step_ratio, key=reader_step_ratio.get)
line_bytes = {reader: [runs_of_round["BM_LogBytesPerLine"]["bytes_per_line"] for runs_of_round in files]
              for reader, files in on_display.items()}
vs_no_reader = ratios(per_s["orvane-with-reader"], per_s["orvane-without-reader"])


def events_per_second(text):
    """From the listener's two readings, before and after the measured seconds: events, applications."""
    (before, apps_before), (after, apps_after) = (map(int, line.split()) for line in text.split("\n")[:2])
    if not apps_before or not apps_after:
        sys.exit("tables.py: the program measured with a screen reader was not on the accessibility bus")
    return (after - before) / seconds


heard = per_round("heard-orvane-with-reader", events_per_second)
reader_row = lambda label, without, with_, unit, digits, by_round=None: [
    label, f"{median(without):.{digits}f} {unit}", f"{median(with_):.{digits}f} {unit}",
    f"{median(by_round or ratios(with_, without)):.2f} ({spread(by_round or ratios(with_, without))})"]
tables["reader"] = table(["", "Without a screen reader", "With one", "With / without, median of rounds (range)"], [
    *[reader_row(f"Step with {lines:,} log lines, CPU", cpu["without"], cpu["with"], "µs", 1,
                 reader_step_rounds[lines]) for lines, cpu in reader_step.items()],
    reader_row("Memory per log line, 2,000 to 30,000 lines", line_bytes["without"], line_bytes["with"], "bytes", 1),
    reader_row("Whole program, CPU per second", per_s["orvane-without-reader"], per_s["orvane-with-reader"], "ms", 2),
    ["Whole program, events the listener heard per second", "", f"{median(heard):.1f} (most in a round: "
     f"{max(heard):.1f})", ""]])
tables["reader"] += (f"\nPeak RSS of the whole program: {rss['orvane-without-reader']:.1f} MiB without, "
                     f"{rss['orvane-with-reader']:.1f} MiB with (medians).\n")


def goal(what, limit, measured, value):
    return [what, f"≤ {limit}", measured, "**met**" if value <= limit else "**not met**"]


tables["summary"] = table(["Measurement", "Goal", "Measured", ""], [
    goal("Start-up work: `BuildKKal` + `BuildAgeOfYear`, ms", 0.2,
         f"{both / 1e3:.3f}, {both / floor:.0f}× reading the table once", both / 1e3),
    goal("Whole program, CPU per second at ratio 1 / draw-only", 1.1,
         f"{median(vs_draw):.2f} ({cpu_s('orvane')} / {cpu_s('draw-only')})", median(vs_draw)),
    goal("Peak memory early in a run: `orvane` − draw-only with one label and one button, MiB", 4,
         f"{extra_mib:+.1f} ({rss['orvane']:.1f} / {rss['draw-only-text']:.1f})", extra_mib),
    ["Peak memory early in a run: draw-only with one label and one button − draw-only, MiB", "none",
     f"{text_mib:+.1f} ({rss['draw-only-text']:.1f} / {rss['draw-only']:.1f})", ""],
    goal("Memory per log line, 2,000 to 30,000 lines, bytes", 32, f"{memory['bytes_per_line']:.0f}",
         memory["bytes_per_line"]),
    goal("Memory per log line with a screen reader active, bytes", 32,
         f"{median(line_bytes['with']):.0f} ({median(line_bytes['without']):.0f} without, same X server)",
         median(line_bytes["with"])),
    goal("CPU per step with 30,000 log lines / with 2,000", 1.1,
         f"{long_log:.2f} ({runs[30000, 1]['cpu']:.0f} / {runs[2000, 1]['cpu']:.0f} µs)", long_log),
    goal("The log's offsets with one “ż” / ASCII only, the dearest of three", 2,
         f"{max(offset_ratios.values()):.2f}", max(offset_ratios.values())),
    goal("CPU per step with a screen reader active / without", 1.1,
         f"{reader_step_ratio[dearer_lines]:.2f} with {dearer_lines:,} log lines, the dearer length "
         f"({median(reader_step[dearer_lines]['with']):.0f} / {median(reader_step[dearer_lines]['without']):.0f} µs "
         f"on the X server)", reader_step_ratio[dearer_lines]),
    ["Whole program, CPU per second with a screen reader active / without", "none",
     f"{median(vs_no_reader):.2f} ({cpu_s('orvane-with-reader')} / {cpu_s('orvane-without-reader')})", ""],
    ["Events per second a listening screen reader heard from the idle program", "none",
     f"{median(heard):.1f} (most in a round: {max(heard):.1f})", ""],
    ["Whole program, CPU per second at ratio 2 / ratio 1", "none", f"{median(scale2):.2f}", ""],
    ["Start to the first step on screen / draw-only", "none",
     f"{wall[1] / wall[0]:.2f} wall, {cpu[1] / cpu[0]:.2f} CPU", ""],
    ["One step at ratio 2 / ratio 1, offscreen (the dearer log length)", "none", f"{step_ratio2:.2f}", ""]], "---")

cache = (build / "CMakeCache.txt").read_text()
cached = lambda key: re.search(rf"^{key}:\w+=(.*)$", cache, re.M).group(1)
output = lambda *command: subprocess.run(command, capture_output=True, text=True).stdout.strip() or "?"
versions = ", ".join(output("dpkg-query", "-W", "-f=${Version}", p) for p in ("libqt6core6", "libbenchmark-dev",
                                                                              "hyperfine"))
tables["machine"] = table(["", ""], [
    ["Date", time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())],
    ["CPU", re.search(r"^model name\s*: (.*)$", Path("/proc/cpuinfo").read_text(), re.M).group(1)
     + f", {output('nproc')} cores, {output('free', '-g').split()[7]} GiB"],
    ["System", f"{platform.freedesktop_os_release()['PRETTY_NAME']}, Linux {platform.release()}"],
    ["Compiler", f"{output(cached('CMAKE_CXX_COMPILER'), '--version').splitlines()[0]}, {cached('CMAKE_BUILD_TYPE')}"],
    ["Qt, Google Benchmark, hyperfine", versions],
    ["Load average (1, 5, 15 min)", f"before {(work / 'load-before').read_text().strip()}; "
                                    f"after {(work / 'load-after').read_text().strip()}"],
    ["Duration of the run", f"{(time.time() - int((work / 'started').read_text())) / 60:.0f} min"]], "---")

text = document.read_text()
for name, markdown in tables.items():
    text, found = re.subn(rf"(<!-- bench:{name} -->\n).*?(<!-- /bench:{name} -->)",
                          lambda match: match.group(1) + markdown + match.group(2), text, flags=re.S)
    if not found:
        sys.exit(f"tables.py: {document} lacks the markers <!-- bench:{name} --> and <!-- /bench:{name} -->")
document.write_text(text)
