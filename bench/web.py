#!/usr/bin/env python3
"""The clock's page against its floor (bench/web/: a plain page that paints
the dial's twelve marks and two hands on a canvas of the window's size and
adds a text line ten times a second), in Debian's Chromium, headless, in one
run, the two taking turns: the browser's whole CPU (every process of it)
over SECONDS with the clock running, and the time from navigation to the
first paint of the canvas. Then the page alone: its JS heap and wasm memory
after a full cycle of the log (13,799 lines), the main thread's time a step
at 2,000 and at 13,700 lines, its first frame on a slow mobile link, and
what a first visit downloads (raw, gzip, brotli). With the desktop program's
CPU beside it, from the same bench run when given. Writes the table between
<!-- bench:web --> and <!-- /bench:web -->.

Usage: web.py SITE FLOOR_SITE DOCUMENT ROUNDS SECONDS [BENCH_WORK_DIR]
(without BENCH_WORK_DIR, the desktop figure is the one already in DOCUMENT)
"""
import os
import re
import sys
import tempfile
import time
from pathlib import Path
from statistics import median

# The browser tests' machinery, imported without leaving compiled files in
# the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "web"))
import browser as web  # noqa: E402

site, floor_site, document = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
rounds, seconds = int(sys.argv[4]), float(sys.argv[5])
desktop_work = Path(sys.argv[6]) if len(sys.argv) > 6 else None
SERVE = str(Path(__file__).resolve().parent.parent / "scripts" / "serve-web.py")
TICKS = os.sysconf("SC_CLK_TCK")
LAPTOP = (1280, 720)
# The first frame varies from load to load by more than the CPU does.
FIRST_FRAME_LOADS = 3
# Once the start's own work (compiling, the first layout) is done.
SETTLE = 3
FULL_CYCLE = 13799
# The slow mobile link a first visit is held to: 1.6 Mbit/s, 150 ms.
SLOW_LINK = {"latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 0.75e6 / 8}

# The time of the first paint into a canvas, from the start of navigation:
# the first frame either page shows.
FIRST_FRAME_HOOK = """
for (const name of ['stroke', 'fill', 'fillRect', 'drawImage', 'putImageData']) {
  const plain = CanvasRenderingContext2D.prototype[name];
  CanvasRenderingContext2D.prototype[name] = function (...args) {
    if (window.orvaneFirstPaint === undefined) window.orvaneFirstPaint = performance.now();
    return plain.apply(this, args);
  };
}
// The page's wasm memory, to read its size.
for (const name of ['instantiate', 'instantiateStreaming']) {
  const plain = WebAssembly[name];
  WebAssembly[name] = async function (...args) {
    const made = await plain.apply(this, args);
    const exports = (made.instance || made).exports;
    if (exports && exports.memory) window.orvaneWasmMemory = exports.memory;
    return made;
  };
}
"""


# The browser's processes by kind; Chromium rewrites its command lines, so
# their words are split on spaces as well as on NULs.
KINDS = {"renderer": "the renderer", "gpu-process": "the GPU process", "other": "the browser and its helpers"}


def session_cpu_seconds(session):
    """CPU of every process in the browser's session, in seconds, by kind."""
    total = dict.fromkeys(KINDS, 0)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            words = open(f"/proc/{pid}/cmdline").read().replace("\0", " ").split()
        except OSError:
            continue
        if int(fields[3]) == session:
            kind = next((w[len("--type="):] for w in words if w.startswith("--type=")), "other")
            total[kind if kind in KINDS else "other"] += int(fields[11]) + int(fields[12])  # utime, stime
    return {kind: ticks / TICKS for kind, ticks in total.items()}


def opened(test, url, name, link=None):
    """A fresh Chromium of its own with url open; returns it and the time of
    the canvas's first paint from navigation, in seconds."""
    chromium = web.Chromium(test, name=name)
    chromium.metrics(*LAPTOP, 1)
    chromium.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME_HOOK)
    if link:
        chromium.call("Network.emulateNetworkConditions", offline=False, **link)
    chromium.navigate(url)
    first = web.wait_for("the first paint of the canvas", lambda: chromium.evaluate("window.orvaneFirstPaint"),
                         timeout=120)
    return chromium, first / 1000


def task_duration(chromium):
    return {m["name"]: m["value"] for m in chromium.call("Performance.getMetrics")["metrics"]}["TaskDuration"]


def cpu(test, url, name):
    """The first frame, the browser's CPU share and, of it, the page's main thread's."""
    chromium, first = opened(test, url, name)
    chromium.call("Performance.enable", timeDomain="threadTicks")
    session = os.getsid(chromium.process.pid)
    # Waiting out the start is the measurement's own rule.
    time.sleep(SETTLE)
    before, main, started = session_cpu_seconds(session), task_duration(chromium), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    after = session_cpu_seconds(session)
    kinds = {kind: (after[kind] - before[kind]) / elapsed for kind in KINDS}
    main = (task_duration(chromium) - main) / elapsed
    test.end(chromium.process)
    return first, sum(kinds.values()), dict(kinds, main=main)


def lines(chromium):
    return chromium.evaluate("document.querySelectorAll('#Memo1 > div > div').length")


def main_thread_per_step(chromium, at_lines, span=5.0):
    """The main thread's busy time per step of the page's own timer with the
    log at so many lines: Chromium's TaskDuration over span seconds."""
    chromium.evaluate(f"window.orvane.pause(); window.orvane.step({at_lines} - "
                      "document.querySelectorAll('#Memo1 > div > div').length); window.orvane.resume()")
    # The frame that lays the new lines out, before the measured steps.
    chromium.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))",
                      await_promise=True)

    busy, steps = task_duration(chromium), web.state(chromium)["steps"]
    time.sleep(span)
    busy, steps = task_duration(chromium) - busy, web.state(chromium)["steps"] - steps
    return busy / steps


def page_alone(test, url, name):
    """Memory after a full cycle and the time a step at 2,000 and 13,700 lines."""
    chromium, _ = opened(test, url, name)
    web.ready(chromium)
    chromium.call("Performance.enable", timeDomain="threadTicks")
    early = main_thread_per_step(chromium, 2000)
    late = main_thread_per_step(chromium, 13700)
    chromium.evaluate(f"window.orvane.pause(); window.orvane.step({FULL_CYCLE} - "
                      "document.querySelectorAll('#Memo1 > div > div').length)")
    full = lines(chromium)
    if full != FULL_CYCLE:
        raise web.Failure(f"after a full cycle the log has {full} lines, not {FULL_CYCLE}")
    chromium.call("HeapProfiler.enable")
    chromium.call("HeapProfiler.collectGarbage")
    heap = chromium.call("Runtime.getHeapUsage")["usedSize"]
    wasm = chromium.evaluate("window.orvaneWasmMemory ? window.orvaneWasmMemory.buffer.byteLength : -1")
    if wasm < 0:
        raise web.Failure("the page's wasm memory was not found")
    test.end(chromium.process)
    return heap, wasm, early, late


def first_visit(test, url, name):
    """What a first visit fetches, the service worker's copies included: the
    site's files by name, their raw, gzip and brotli sizes, and the first frame
    on the slow link."""
    chromium, first = opened(test, url, name, link=SLOW_LINK)
    web.ready(chromium, timeout=120)
    # Active once installed, with its copies made.
    chromium.evaluate("navigator.serviceWorker.ready.then(() => true)", await_promise=True)
    fetched = {u.split("?")[0][len(url):] or "index.html" for _, u in chromium.requests if u.startswith(url)}
    test.end(chromium.process)
    sizes = [0, 0, 0]
    for name in fetched:
        path = site / name
        for k, suffix in enumerate(("", ".gz", ".br")):
            twin = Path(str(path) + suffix)
            sizes[k] += (twin if twin.is_file() else path).stat().st_size
    return first, sorted(fetched), sizes


def desktop_cpu():
    if desktop_work:
        runs = [float((desktop_work / f"cpu-orvane-{n}").read_text().split("\n")[-2].split(",")[0]) / 1000 / 10
                for n in range(1, 10) if (desktop_work / f"cpu-orvane-{n}").exists()]
        return median(runs) if runs else None
    found = re.search(r"^\| `orvane` \| ([0-9.]+) ms \|", document.read_text(), re.M)
    return float(found.group(1)) / 1000 if found else None


def main():
    with tempfile.TemporaryDirectory(prefix="orvane-web-bench-") as output:
        test = web.Test(str(site), output, SERVE, None)
        try:
            urls = {"page": test.serve(str(site)), "floor": test.serve(str(floor_site))}
            firsts = {"page": [], "floor": []}
            shares = {"page": [], "floor": []}
            mains = {"page": [], "floor": []}
            for n in range(rounds):
                order = ("page", "floor") if n % 2 == 0 else ("floor", "page")
                for which in order:
                    first, share, main = cpu(test, urls[which], f"{which}-cpu-{n}")
                    firsts[which].append(first)
                    shares[which].append(share)
                    mains[which].append(main)
                for load in range(FIRST_FRAME_LOADS - 1):
                    for which in order[::-1] if load % 2 == 0 else order:
                        chromium, first = opened(test, urls[which], f"{which}-first-{n}-{load}")
                        test.end(chromium.process)
                        firsts[which].append(first)
                print(f"bench: web round {n + 1} of {rounds} done", flush=True)
            alone = [page_alone(test, urls["page"], f"page-alone-{n}") for n in range(rounds)]
            slow_first, fetched, sizes = first_visit(test, urls["page"], "page-first-visit")
        finally:
            test.close()
    first = {k: median(v) for k, v in firsts.items()}
    share = {k: median(v) for k, v in shares.items()}
    parts = {k: {part: median(m[part] for m in v) for part in (*KINDS, "main")} for k, v in mains.items()}
    heap, wasm = median(a[0] for a in alone), median(a[1] for a in alone)
    early, late = median(a[2] for a in alone), median(a[3] for a in alone)
    desktop = desktop_cpu()
    kb = lambda b: f"{b / 1000:.1f} KB"
    rows = [
        ["Browser CPU, clock running (every process of it)", f"{share['page'] * 100:.1f} % of a core",
         f"{share['floor'] * 100:.1f} %", f"**{share['page'] / share['floor']:.2f}** (goal ≤ 1.3)"],
        *([f"… of it, {name}", f"{parts['page'][part] * 100:.1f} %", f"{parts['floor'][part] * 100:.1f} %",
           f"{parts['page'][part] / parts['floor'][part]:.2f}" if parts['floor'][part] else "–"]
          for part, name in (*KINDS.items(), ("main", "the renderer's main thread (TaskDuration)"))),
        ["Navigation to the first frame", f"{first['page'] * 1000:.0f} ms", f"{first['floor'] * 1000:.0f} ms",
         f"**{first['page'] / first['floor']:.2f}** (goal ≤ 1.5)"],
        ["JS heap + wasm memory after a full cycle (13,799 lines)",
         f"{heap / 1e6:.2f} MB + {wasm / 1e6:.2f} MB = **{(heap + wasm) / 1e6:.2f} MB** (goal ≤ 4 MB)", "", ""],
        ["Main thread a step, 13,700 lines against 2,000", f"{late * 1000:.2f} ms against {early * 1000:.2f} ms",
         "", f"**{late / early:.2f}** (goal ≤ 1.3)"],
        ["First frame on a 1.6 Mbit/s, 150 ms link, first visit", f"{slow_first:.2f} s", "", ""],
        ["A first visit downloads (the service worker's copies too)",
         f"{kb(sizes[0])} raw, {kb(sizes[1])} gzip, {kb(sizes[2])} brotli", "", ""],
    ]
    if desktop:
        rows.append(["The desktop program's CPU, beside", f"{desktop * 100:.1f} % of a core", "",
                     f"the page {share['page'] / desktop:.1f} times it"])
    table = ("| Figure | Page | Floor | Ratio |\n|---|---:|---:|---:|\n"
             + "".join(f"| {' | '.join(r)} |\n" for r in rows)
             + f"\nMedians of {rounds} alternating rounds (CPU over {seconds:.0f} s a load from {SETTLE} s after the "
             f"first frame; first frame of {rounds * FIRST_FRAME_LOADS} loads each), Chromium "
             f"{chromium_version()} headless, {os.cpu_count()} CPUs. Files of a first visit: {', '.join(fetched)}.\n")
    text = document.read_text()
    marked = re.compile(r"(<!-- bench:web -->\n).*?(<!-- /bench:web -->)", re.S)
    if not marked.search(text):
        text += "\n## In a browser\n\n<!-- bench:web -->\n<!-- /bench:web -->\n"
    document.write_text(marked.sub(lambda m: m.group(1) + table + m.group(2), text))
    print(table)


def chromium_version():
    import subprocess
    out = subprocess.run(["/usr/bin/chromium", "--version"], capture_output=True, text=True).stdout
    found = re.search(r"[0-9.]+", out)
    return found.group(0) if found else "?"


if __name__ == "__main__":
    main()
