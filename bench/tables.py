"""Turns the outputs of one benchmark run into Markdown tables and puts each
into the document between its markers, <!-- bench:NAME --> and
<!-- /bench:NAME -->, leaving the prose around them as it is.

Usage: tables.py BUILD_DIR WORK_DIR DOCUMENT ROUNDS SECONDS"""
import json
import os
import platform
import re
import subprocess
import sys
import time
from pathlib import Path
from statistics import median

build, work, document = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
rounds, seconds = int(sys.argv[4]), float(sys.argv[5])
MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def verdict(met):
    return "**met**" if met else "**not met**"


def google_benchmark(path):
    """Median runs by name without the options part ("BM_Step/2000/1")."""
    runs = {}
    for run in json.loads((work / path).read_text())["benchmarks"]:
        if run.get("error_occurred"):
            sys.exit(f"tables.py: {run['name']}: {run['error_message']}")
        if run["run_type"] == "iteration" or run.get("aggregate_name") == "median":
            name = "/".join(part for part in run["run_name"].split("/") if ":" not in part and part != "process_time")
            runs[name] = run
    return runs


def us(run, time="cpu_time"):
    return run[time] * MICROSECONDS[run["time_unit"]]


def rounds_of(prefix, read):
    return [read((work / f"{prefix}-{n}").read_text()) for n in range(1, rounds + 1)]


def cpu_ms_per_s(text):
    fields = next(line for line in text.splitlines() if "task-clock" in line).split(",")
    return float(fields[0]) / seconds


def rss_mib(text):
    return int(text.split()[1]) / 1024


def spread(values):
    return f"{min(values):.2f}–{max(values):.2f}"


tables = {}

# Start-up work.
startup = google_benchmark("startup.json")
floor = us(startup["BM_ReadTableBytes"])
both = us(startup["BM_BuildBoth"])
rows = [("BM_ReadTableBytes", "Floor: reading every byte of the table once"),
        ("BM_BuildKKal", "`BuildKKal(BuiltInTableLines())`"), ("BM_BuildAgeOfYear", "`BuildAgeOfYear()`"),
        ("BM_BuildBoth", "Both, one after the other")]
tables["startup"] = "| Work | Median | Ratio to the floor |\n|---|---:|---:|\n" + "".join(
    f"| {label} | {us(startup[name]):.1f} µs | {us(startup[name]) / floor:.1f} |\n"
    for name, label in rows)

# One step, and the log's memory.
step = google_benchmark("step.json")
lengths, ratios = (2000, 30000), (1, 2)
cpu = {(lines, ratio): us(step[f"BM_Step/{lines}/{ratio}"]) for lines in lengths for ratio in ratios}
table = ("| Lines in the log | Pixel ratio | Step, CPU | Step, wall | Paints per step | Ratio to 2,000 lines "
         "| Ratio 2 / ratio 1 |\n|---:|---:|---:|---:|---:|---:|---:|\n")
for ratio in ratios:
    for lines in lengths:
        run = step[f"BM_Step/{lines}/{ratio}"]
        table += (f"| {lines:,} | {ratio} | {cpu[lines, ratio]:.1f} µs | {us(run, 'real_time'):.1f} µs "
                  f"| {run['paints_per_step']:.2f} | {cpu[lines, ratio] / cpu[lengths[0], ratio]:.2f} "
                  f"| {'' if ratio == 1 else f'{cpu[lines, 2] / cpu[lines, 1]:.2f}'} |\n")
memory = step["BM_LogBytesPerLine"]
tables["step"] = table + (
    f"\nHeap in use (`mallinfo2`, mapped blocks included): {memory['heap_short_mib']:.1f} MiB with 2,000 lines, "
    f"{memory['heap_long_mib']:.1f} MiB with 30,000: **{memory['bytes_per_line']:.0f} bytes a line**.\n")
long_log = cpu[30000, 1] / cpu[2000, 1]
step_ratio2 = max(cpu[lines, 2] / cpu[lines, 1] for lines in lengths)

# Start to the first step on screen.
first = {"draw-only": {"times": [], "cpu": []}, "orvane": {"times": [], "cpu": []}}
for n in range(1, rounds + 1):
    results = json.loads((work / f"first-step-{n}.json").read_text())["results"]
    for name, result in zip(first, results):
        first[name]["times"] += result["times"]
        first[name]["cpu"].append(result["user"] + result["system"])
wall = {name: median(runs["times"]) * 1e3 for name, runs in first.items()}
first_cpu = {name: median(runs["cpu"]) * 1e3 for name, runs in first.items()}
tables["first-step"] = (
    "| | draw-only | orvane | Ratio |\n|---|---:|---:|---:|\n"
    f"| Wall time, median of {len(first['orvane']['times'])} runs | {wall['draw-only']:.1f} ms "
    f"| {wall['orvane']:.1f} ms | {wall['orvane'] / wall['draw-only']:.2f} |\n"
    f"| CPU time (user + system), median of the rounds' means | {first_cpu['draw-only']:.1f} ms "
    f"| {first_cpu['orvane']:.1f} ms | {first_cpu['orvane'] / first_cpu['draw-only']:.2f} |\n")

# CPU per second and peak memory of the whole programs.
programs = [("draw-only", "draw-only"), ("orvane", "`orvane`"), ("orvane-ratio2", "`orvane`, `QT_SCALE_FACTOR=2`"),
            ("xclock", "`xclock -update 0.1`")]
per_s = {name: rounds_of(f"cpu-{name}", cpu_ms_per_s) for name, _ in programs}
rss = {name: rounds_of(f"rss-{name}", rss_mib) for name, _ in programs}
def against(name, base):
    return [a / b for a, b in zip(per_s[name], per_s[base])]
table = ("| Program | CPU per second, median | Ratio to draw-only, median of rounds (range) "
         "| Peak RSS, median |\n|---|---:|---:|---:|\n")
for name, label in programs:
    table += (f"| {label} | {median(per_s[name]):.2f} ms | {median(against(name, 'draw-only')):.2f} "
              f"({spread(against(name, 'draw-only'))}) | {median(rss[name]):.1f} MiB |\n")
vs_draw, vs_xclock = (median(against("orvane", base)) for base in ("draw-only", "xclock"))
scale2 = median(against("orvane-ratio2", "orvane"))
extra_mib = median(rss["orvane"]) - median(rss["draw-only"])
tables["whole"] = table + (
    f"\nRounds of `orvane` against `xclock -update 0.1`: {spread(against('orvane', 'xclock'))}; "
    f"`QT_SCALE_FACTOR=2` against 1: {spread(against('orvane-ratio2', 'orvane'))}.\n")

# The summary.
row = lambda what, goal, measured, met=None: f"| {what} | {goal} | {measured} | {'' if met is None else verdict(met)} |\n"
tables["summary"] = "| Measurement | Goal | Measured | |\n|---|---|---|---|\n" + "".join([
    row("Start-up work: `BuildKKal` + `BuildAgeOfYear`", "≤ 0.2 ms",
        f"{both / 1e3:.3f} ms, {both / floor:.0f}× reading the table once", both <= 200),
    row("Whole program, CPU per second at ratio 1 / draw-only", "≤ 1.1",
        f"{vs_draw:.2f} ({median(per_s['orvane']):.2f} / {median(per_s['draw-only']):.2f} ms)", vs_draw <= 1.1),
    row("Whole program, CPU per second at ratio 1 / `xclock -update 0.1`", "≤ 0.8",
        f"{vs_xclock:.2f} ({median(per_s['orvane']):.2f} / {median(per_s['xclock']):.2f} ms)", vs_xclock <= 0.8),
    row("Peak memory early in a run − draw-only's", "≤ +4 MiB",
        f"{extra_mib:+.1f} MiB ({median(rss['orvane']):.1f} / {median(rss['draw-only']):.1f} MiB)", extra_mib <= 4),
    row("Memory per log line, 2,000 to 30,000 lines", "≤ 32 bytes", f"{memory['bytes_per_line']:.0f} bytes",
        memory["bytes_per_line"] <= 32),
    row("CPU per step with 30,000 log lines / with 2,000", "≤ 1.1",
        f"{long_log:.2f} ({cpu[30000, 1]:.0f} / {cpu[2000, 1]:.0f} µs)", long_log <= 1.1),
    row("Whole program, CPU per second at ratio 2 / ratio 1", "none", f"{scale2:.2f}"),
    row("Start to the first step on screen / draw-only", "none",
        f"{wall['orvane'] / wall['draw-only']:.2f} ({wall['orvane']:.0f} / {wall['draw-only']:.0f} ms)"),
    row("One step at ratio 2 / ratio 1, offscreen (dearer log length)", "none", f"{step_ratio2:.2f}"),
])

# Where and when.
cache = (build / "CMakeCache.txt").read_text()
cache_value = lambda key: re.search(rf"^{key}:\w+=(.*)$", cache, re.M).group(1)
package = lambda name: subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                                      text=True).stdout or "?"
cpu_model = re.search(r"^model name\s*: (.*)$", Path("/proc/cpuinfo").read_text(), re.M).group(1)
memory_mib = int(re.search(r"^MemTotal:\s*(\d+)", Path("/proc/meminfo").read_text(), re.M).group(1)) // 1024
compiler = subprocess.run([cache_value("CMAKE_CXX_COMPILER"), "--version"], capture_output=True,
                          text=True).stdout.splitlines()[0]
minutes = (time.time() - int((work / "started").read_text())) / 60
tables["machine"] = "| | |\n|---|---|\n" + "".join(f"| {key} | {value} |\n" for key, value in [
    ("Date", time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())),
    ("CPU", f"{cpu_model}, {os.cpu_count()} cores, {memory_mib} MiB"),
    ("System", f"{platform.freedesktop_os_release()['PRETTY_NAME']}, Linux {platform.release()}"),
    ("Compiler", f"{compiler}, {cache_value('CMAKE_BUILD_TYPE')}"),
    ("Qt, Google Benchmark, hyperfine", f"{package('libqt6core6')}, {package('libbenchmark-dev')}, "
                                        f"{package('hyperfine')}"),
    ("Load average (1, 5, 15 min)",
     f"before {(work / 'load-before').read_text().strip()}; after {(work / 'load-after').read_text().strip()}"),
    ("Duration of the run", f"{minutes:.0f} min"),
])

text = document.read_text()
for name, table in tables.items():
    text, found = re.subn(rf"(<!-- bench:{name} -->\n).*?(<!-- /bench:{name} -->)",
                          lambda match: match.group(1) + table + match.group(2), text, flags=re.S)
    if not found:
        sys.exit(f"tables.py: {document} has no <!-- bench:{name} --> ... <!-- /bench:{name} --> markers")
document.write_text(text)
