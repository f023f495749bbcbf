#!/usr/bin/env python3
"""The clock's page against the floor a Qt for WebAssembly page sets (a
window of the same size moving two hand-sized rectangles ten times a second,
bench/web/web_floor.cpp), in Debian's Chromium, headless, in alternating
rounds on this machine: the browser's whole CPU per second with the clock
running (every process of the browser: renderer, GPU and browser, and each
kind's own median), once V8 has optimized the program and, apart, while it
still does, and the time from navigation to the first frame drawn.
Then the bytes a visitor downloads. With the desktop figures of the same
bench run beside them, when given. Writes the table between
<!-- bench:web --> and <!-- /bench:web -->.

Usage: web.py SITE FLOOR_SITE DOCUMENT ROUNDS SECONDS [BENCH_WORK_DIR]
(without BENCH_WORK_DIR, the desktop figures are those already in DOCUMENT)
"""
import json
import os
import re
import sys
import tempfile
import time
from pathlib import Path
from statistics import median

# The browser test's machinery, imported without leaving compiled files in
# the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import web_end_to_end as web  # noqa: E402

site, floor_site, document = sys.argv[1], sys.argv[2], Path(sys.argv[3])
rounds, seconds = int(sys.argv[4]), float(sys.argv[5])
desktop_work = Path(sys.argv[6]) if len(sys.argv) > 6 else None
web.SERVE = str(Path(__file__).resolve().parent.parent / "scripts" / "serve-web.py")
TICKS = os.sysconf("SC_CLK_TCK")

# The time of the first draw call of the page's WebGL canvas, from the start
# of navigation: the first frame the program shows.
FIRST_FRAME_HOOK = """
for (const proto of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
  if (!proto) continue;
  for (const name of ['drawArrays', 'drawElements']) {
    const plain = proto.prototype[name];
    proto.prototype[name] = function (...args) {
      if (window.firstFrame === undefined) window.firstFrame = performance.now();
      return plain.apply(this, args);
    };
  }
}"""


# The browser's processes by kind; Chromium rewrites its command lines, so
# their words are split on spaces as well as on NULs.
KINDS = {"renderer": "the renderer (page and program)", "gpu-process": "the GPU process (WebGL and compositing)",
         "other": "the browser and its helpers"}


def session_cpu_seconds(session):
    """CPU of every process in the browser's session, in seconds, by kind."""
    total = dict.fromkeys(KINDS, 0)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            words = open(f"/proc/{pid}/cmdline").read().replace("\0", " ").split()
        except OSError:
            continue
        if int(fields[3]) == session:  # the session id
            kind = next((w[len("--type="):] for w in words if w.startswith("--type=")), "other")
            total[kind if kind in KINDS else "other"] += int(fields[11]) + int(fields[12])  # utime, stime
    return {kind: ticks / TICKS for kind, ticks in total.items()}


# Loads a round of each page for the first frame, which varies by a quarter
# of a second from one load to the next here: one with the CPU measured after
# it, the rest ended at the first frame.
FIRST_FRAME_LOADS = 3


# The CPU is measured twice in a load, from these many seconds after the
# first frame: once the start's own work is done, and once the browser has
# also finished optimizing the program. V8 runs a program first as compiled
# for a quick start, then compiles each function that proves busy again, in
# the background; for the clock, whose steps run much more of Qt than the
# floor's, a trace shows that at some 64 ms a second 5 to 10 s after
# navigation, 10 ms a second 15 to 20 s after, and a few ms a second from
# 30 s on, where the floor's has ended within its start.
AFTER_START, AFTER_OPTIMIZING = 3, 30


def cpu_over(session, seconds):
    """The session's CPU per second over the next `seconds`: the total and by kind."""
    before, started = session_cpu_seconds(session), time.monotonic()
    time.sleep(seconds)
    after, elapsed = session_cpu_seconds(session), time.monotonic() - started
    kinds = {kind: (after[kind] - before[kind]) / elapsed for kind in KINDS}
    return sum(kinds.values()), kinds


def measure(which, url, work, cpu=True):
    browser = web.Chromium(work)
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME_HOOK)
        browser.navigate(url)
        first = web.wait_for("the first frame", lambda: browser.evaluate("window.firstFrame"), timeout=180)
        if not cpu:
            return first / 1000, None, None
        shown = time.monotonic()
        session = os.getsid(browser.process.pid)
        time.sleep(AFTER_START)
        early = cpu_over(session, seconds)
        time.sleep(max(0.0, shown + AFTER_OPTIMIZING - time.monotonic()))
        return first / 1000, cpu_over(session, seconds), early
    finally:
        web.end_all()
        web.started.clear()


def desktop_figures():
    if not desktop_work:
        # Those the document holds from the last whole run of make bench.
        text = document.read_text()
        cpu = re.search(r"^\| `orvane` \| ([0-9.]+) ms \|", text, re.M)
        first = re.search(r"^\| Wall time, median of \d+ runs \| [0-9.]+ ms \| ([0-9.]+) ms \|", text, re.M)
        return (float(cpu.group(1)) / 1000 if cpu else None), (float(first.group(1)) / 1000 if first else None)
    cpu = [float((desktop_work / f"cpu-orvane-{n}").read_text().split("\n")[-2].split(",")[0]) / 1000 / 10
           for n in range(1, 10) if (desktop_work / f"cpu-orvane-{n}").exists()]
    first = []
    for path in desktop_work.glob("first-step-*.json"):
        for result in json.loads(path.read_text())["results"]:
            if "orvane_first_step" in result["command"]:
                first.append(result["median"])
    return (median(cpu) if cpu else None), (median(first) if first else None)


def visit_bytes(folder, suffix):
    names = ["index.html", "qtloader.js", "orvane.js", "orvane.wasm", "orvane.png"]
    return sum((Path(folder) / (name + suffix)).stat().st_size for name in names)


def main():
    results = {"orvane": [], "floor": []}
    with tempfile.TemporaryDirectory(prefix="orvane-web-bench-") as work:
        urls = {}
        for which, folder in (("orvane", site), ("floor", floor_site)):
            web.SITE = folder
            urls[which] = web.serve(os.path.join(work, which)) + "index.html"
        servers = list(web.started)
        firsts = {"orvane": [], "floor": []}
        for n in range(rounds):
            for load in range(FIRST_FRAME_LOADS):
                for which in ("floor", "orvane") if (n + load) % 2 else ("orvane", "floor"):
                    web.started[:] = []
                    result = measure(which, urls[which], os.path.join(work, f"{which}-{n}-{load}"), cpu=load == 0)
                    firsts[which].append(result[0])
                    if load == 0:
                        results[which].append(result)
            print(f"bench: web round {n + 1} of {rounds} done", flush=True)
        web.started[:] = servers
        web.end_all()
    first = {k: median(v) for k, v in firsts.items()}
    cpu = {k: median(v[1][0] for v in results[k]) for k in results}
    kinds = {k: {kind: median(v[1][1][kind] for v in results[k]) for kind in KINDS} for k in results}
    early = {k: median(v[2][0] for v in results[k]) for k in results}
    early_kinds = {k: {kind: median(v[2][1][kind] for v in results[k]) for kind in KINDS} for k in results}
    desktop_cpu, desktop_first = desktop_figures()
    mb = lambda b: f"{b / 1e6:.2f} MB"

    def cpu_rows(title, total, by_kind, desktop):
        return [
            [title, f"{total['orvane'] * 100:.1f} %", f"{total['floor'] * 100:.1f} %",
             f"{total['orvane'] / total['floor']:.2f}", desktop],
            *([f"… of it, {name}", f"{by_kind['orvane'][kind] * 100:.1f} %", f"{by_kind['floor'][kind] * 100:.1f} %",
               f"{by_kind['orvane'][kind] / by_kind['floor'][kind]:.2f}" if by_kind['floor'][kind] else "–", ""]
              for kind, name in KINDS.items()),
        ]

    rows = [
        *cpu_rows(f"Browser CPU per second, clock running, from {AFTER_OPTIMIZING} s after the first frame", cpu, kinds,
                  f"{cpu['orvane'] / desktop_cpu:.1f}" if desktop_cpu else "not measured"),
        *cpu_rows(f"Browser CPU per second, clock running, from {AFTER_START} s after the first frame "
                  "(V8 still optimizing the program)", early, early_kinds, ""),
        ["Navigation to the first frame", f"{first['orvane']:.2f} s", f"{first['floor']:.2f} s",
         f"{first['orvane'] / first['floor']:.2f}",
         f"{first['orvane'] / desktop_first:.1f}" if desktop_first else "not measured"],
    ]
    sizes = (f"A visit downloads {mb(visit_bytes(site, ''))} raw, {mb(visit_bytes(site, '.gz'))} with gzip"
             + (f", {mb(visit_bytes(site, '.br'))} with brotli" if (Path(site) / "orvane.wasm.br").exists() else "")
             + f" (the floor's page: {mb(visit_bytes_floor(floor_site, '.gz'))} with gzip).")
    table = ("| Figure | Clock's page | Floor page | Ratio to the floor | Ratio to the desktop program |\n"
             "|---|---:|---:|---:|---:|\n" + "".join(f"| {' | '.join(r)} |\n" for r in rows)
             + f"\nMedians of {rounds} rounds, each page's CPU measured over {seconds:.0f} s twice in a load (the first "
             + f"frame: of {rounds * FIRST_FRAME_LOADS} loads), Chromium headless with software WebGL. "
             + sizes + "\n")
    text = document.read_text()
    marked = re.compile(r"(<!-- bench:web -->\n).*?(<!-- /bench:web -->)", re.S)
    if not marked.search(text):
        text += "\n## In a browser\n\n<!-- bench:web -->\n<!-- /bench:web -->\n"
    document.write_text(marked.sub(lambda m: m.group(1) + table + m.group(2), text))
    print(table)


def visit_bytes_floor(folder, suffix):
    names = ["index.html", "qtloader.js", "web_floor.js", "web_floor.wasm"]
    return sum((Path(folder) / (name + suffix)).stat().st_size for name in names)


if __name__ == "__main__":
    main()
