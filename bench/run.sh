#!/usr/bin/env bash
# Runs the benchmarks built in BUILD_DIR and writes their tables, with the
# machine they ran on, to OUTPUT (a Markdown file).
# Usage: bench/run.sh BUILD_DIR OUTPUT
set -euo pipefail
build=$1
output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

started=$(date +%s)
date_run=$(date -u +'%Y-%m-%d %H:%M UTC')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

echo "bench: start-up work (Google Benchmark)"
"$build/bench/bench_startup" --markdown="$work/startup.md" --summary="$work/summary.md"
echo "bench: one step against the log's length, at pixel ratios 1 and 2 (Google Benchmark, offscreen)"
"$build/bench/bench_step" --markdown="$work/step.md" --summary="$work/summary.md"
echo "bench: the whole program against a bare Qt window (Xvfb; about six minutes)"
"$build/bench/bench_whole" --markdown="$work/whole.md" --summary="$work/summary.md"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
cores_online=$(grep -c '^processor' /proc/cpuinfo)
cores_usable=$(nproc)
mem_kib=$(sed -n 's/^MemTotal:[[:space:]]*\([0-9]*\) kB/\1/p' /proc/meminfo)
os_name=$(. /etc/os-release && echo "$PRETTY_NAME")
debian_version=$(cat /etc/debian_version 2>/dev/null || echo "?")
compiler_path=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$("$compiler_path" --version | head -n1)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
qt_version=$(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo "?")
benchmark_version=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null || echo "?")
minutes=$(( ($(date +%s) - started + 59) / 60 ))

{
cat <<EOF
# Performance

Every figure below comes from one run of \`make bench\`, which builds a
separate $build_type tree (\`build-bench\`, with \`-DORVANE_BUILD_BENCH=ON\`),
runs the programs in \`bench/\` and rewrites this file. Run it again to
reproduce or refresh them:

    make bench

## Machine

| | |
|---|---|
| Date | $date_run |
| CPU | $cpu_model |
| Cores | $cores_online ($cores_usable usable by the benchmarks) |
| Memory | $(( mem_kib / 1024 )) MiB |
| OS | $os_name (Debian $debian_version), Linux $(uname -r) |
| Compiler | $compiler, $build_type |
| Qt | $qt_version (Debian package libqt6core6) |
| Google Benchmark | $benchmark_version |
| Load average (1, 5, 15 min) | before: $load_before; after: $load_after |
| Duration of the run | about $minutes min |

The machine is shared: other builds may run at the same time, which shows as
spread between runs. Each figure is a median, and the programs compared are
run in alternation so that both meet the same conditions.

## Summary

| Measurement | Goal | Measured | |
|---|---|---|---|
EOF
cat "$work/summary.md"
cat <<'EOF'

## 1. Start-up work

`bench_startup` (Google Benchmark): parsing the built-in calibration table
into `KKal`, filling `AgeOfYear` from it, and both in a row, against the floor
of reading every byte of every table line once (summed, kept alive with
`benchmark::DoNotOptimize`). The repetitions of the four are interleaved in
random order.

EOF
cat "$work/startup.md"
cat <<'EOF'

## 2. One step against the length of the log and the pixel ratio

`bench_step` (Google Benchmark, Qt's offscreen platform): the real
`TFormOrvane`, shown, with `Memo1` holding 0, 5,000 or 13,000 real log lines
(written through the window's own log), then `Timer1Timer()` followed by
`QCoreApplication::processEvents()` in the timed loop, so that the repaint of
the window and of the log is paid inside it ("Paints per step" counts the
paint events that arrived). Each run measures 300 steps, during which the log
grows by 300 lines and never wraps. Every length is measured on a screen of
device pixel ratio 1 and on one of ratio 2 (four times the pixels to draw,
scroll and copy): the offscreen platform is given both screens
(`QT_SCREEN_SCALE_FACTORS`), and the window is moved to the one a run asks
for. The runs of all six are interleaved in random order. The ratios are
taken on the CPU time of the whole process (all threads, since Qt may hand
painting to its own), which waiting for a core on the shared machine does not
inflate; the wall time is shown beside it.

EOF
cat "$work/step.md"
cat <<'EOF'

## 3. The whole program against a bare Qt window

`bench_whole` starts its own Xvfb (`-displayfd`, a free display) and runs
everything there with `QT_QPA_PLATFORM=xcb`. The floor, `bare_window`, is a
minimal Qt Widgets program: a `QWidget` of the window's size, shown, with a
100 ms `QTimer` connected to an empty slot. The two are run in alternation,
one unrecorded run of each first where caches matter.

- **Start-up**: from just before the process is spawned to the moment the
  event loop returns after the first paint that follows the first timer step
  (so the flush to the X server is included). The program's side is
  `probe_orvane first-step-drawn`, which is `main()` of `orvane` plus an event
  filter that prints the time and exits; the floor's step asks for a repaint
  of one pixel so that it too has a "first step drawn". The CPU row is the
  process's CPU time at that moment.
- **CPU**: the shipped `orvane` and `bare_window`, each started and killed
  with SIGKILL 30 s later; user + system time from `wait4`. This includes the
  start-up above, whose share is taken off in the second row.
- **Memory**: `probe_orvane full-cycle` shows the window, then drives 13,800
  steps directly (each followed by its repaint) instead of waiting 23
  minutes, and reads `VmHWM` from `/proc/self/status`. The log is at its
  largest just before the last step clears it. The floor does the same with
  its empty slot.

EOF
cat "$work/whole.md"
cat <<'EOF'

## Where the costs are

Found with callgrind, perf, strace and heaptrack while writing these
benchmarks (Qt 6.4.2, the same machine); these figures are not re-measured
by `make bench`.

**Start-up work.** `BuildAgeOfYear` is most of it: it computes each of the
51,955 years in plain double and works out again, in Boost's software model
of the x87 extended format, only the values that come near a half (the 499
exact halves of the curve and the 26 of the straight line), which the exact
results need: about 0.35 µs each, some 0.18 ms in all. Making the extended
values from doubles with `frexp` rather than Boost's own conversion made that
part about five times faster, and keeping the rounding shortcut inline, so
that its `std::optional` never goes through memory, took about a quarter off
the whole. `BuildKKal` parses the 3,302 lines in several times the time it
takes merely to read them, most of it splitting fields and converting whole
numbers.

**One step.** Nothing in a step rescans or re-lays out the log.
`appendPlainText` lays out only the new block; scrolling by one line is a
blit, and about three lines of text are drawn per step (the new one, the one
before it and the strip the scroll uncovers). With the clock at 13,000 years
back, callgrind counts 753,000 instructions per step with an empty log and
812,000 with 13,000 lines (+8 %), and 10,900 against 15,400 L1 data-cache
misses (+42 %): the extra is lookups in the document's tree of blocks
(`QTextBlock::position`, `QTextEngine::formatIndex`), which grow with the
logarithm of the log's length and, with 13,000 blocks, no longer stay in the
cache. Lines of five-digit years are wider than the first steps' ("0 43"),
and drawing them costs about 15 % more, so the benchmark holds the clock at
13,000 years back for every log length and only the length differs.

**One step at device pixel ratio 2.** Most of a step's cost grows with the
pixels it moves, and at ratio 2 there are four times as many. Per step, the
log column scrolls its whole viewport (153 × 585 logical pixels, 1.4 MB at
ratio 2) up by one line, a move inside the window's backing store, and
repaints three lines of text (153 × 54 logical pixels). That scroll is Qt's,
the same whatever the clock draws, and memory-bound; profiled with `perf`,
it alone is about a fifth of a step at ratio 2 and adds about 30 µs there.
What the clock itself adds at ratio 2 was cut three ways. The hands and
marks are no longer stroked by Qt at ratio 2 (round ends through curves,
twice the scanlines): `clock/device_stroke` fills exactly the device pixels
within half the pen of each line, with whole-number arithmetic stepped from
row to row, in about 10 ns a row. The repaint is no longer each hand's
bounding box (about 30,800 logical pixels a step, 0.5 MB at ratio 2) but
bands of 16 logical rows, each as wide as what was drawn in it (about 17,600
logical pixels in 14 rectangles). And those rectangles are copied row by row
straight into the backing store, not blitted through a painter one clip at a
time. Bands of 8 to 64 rows, and keeping up to four separate runs of columns
in a band (half the pixels, more rectangles), measured alike. Before these changes the ratio was
1.66–1.76; what remains above 1 is mostly the log's scroll and text, and the
cache misses of writing a few thousand scattered pixels into an 8 MB store.

**Start-up of the whole program.** Both programs pay about 35–40 ms of CPU
for loading and relocating the Qt libraries before `main` and about 20–25 ms
for `QApplication`; the floor then creates and shows its empty widget in
about 7 ms. `TFormOrvane`'s constructor takes about 35 ms of CPU before its
timer starts: about 15 ms when the first `QPlainTextEdit` is created (Qt lays
out its empty document, which initialises fontconfig: the XML configuration
is parsed and fallback lists are sorted), about 5 ms for the labels and the
widget style, and 2–3 ms for the two tables, cold. The floor draws no text
and never starts fontconfig; any window that shows text pays for it before
its first paint. The window's first paint happens while the timer
runs its first 100 ms, so it does not add to the figure.

**CPU while running.** The floor does nothing on a tick. A step of the
program draws four wide round-capped lines (and the twelve dial marks every
tenth step), appends a line to the log and repaints about three lines of
text: about 750,000 instructions, of which about a quarter go to stroking the
hands, a quarter to appending the log line and the rest to the repaint. Qt
keeps no glyphs for a plain-text block once it is laid out, so each line
drawn is shaped again with HarfBuzz. Steps driven back to back on the X
server cost about 0.33 ms of CPU each; the same steps 100 ms apart cost about
1.2 ms each, because after the pause each one starts cold. That is the
program's cost per tick in the CPU table, against the floor's bare wake-up.

**Memory.** Once shown, before any step, the program holds the 2 MiB picture
the clock draws into (797 × 637, 32 bits a pixel), the FreeType faces and
HarfBuzz data of the fonts it uses (Liberation Mono, Liberation Mono Bold,
Liberation Sans, and DejaVu Sans, the system's default face), more of the Qt
libraries' code (text layout, widgets and the style). A full cycle then adds about 600 bytes for each of the 13,800 log
lines: `QPlainTextDocumentLayout` gives every block its own `QTextLayout`
with a `QTextEngine` when it measures it (about 3.6 MB over the cycle) and
keeps it as long as the block exists, and the document's text and fragment
arrays grow by doubling (about 2.4 MB).

## What was changed in `ui/`

`TFormOrvane::paintEvent` copies each rectangle of the region to repaint from
the picture. It used to do so under the region's clip; Qt's raster engine then
blends the copy span by span and, for a rectangle taller than about 96 rows
(a hand near the vertical), hands the spans to its thread pool. Each step
woke the pool's threads for a copy smaller than the wake-ups: 21 `futex`
calls per step on the X server and 13 offscreen. Now each copy is clipped to
its own rectangle, which Qt does as a straight blit, and the clip is lifted
before the area beyond the picture is filled. The pixels are the same: the
window tests pass unchanged, and the window's contents grabbed from the X
server after 1,050 and after 1,387 steps are identical for both versions. Measured with steps driven back to back, all threads'
CPU: offscreen 223 → 120 µs per step, on the X server about 300 → 200 µs;
`futex` calls per step 21 → 6 on the X server, 13 → 0 offscreen.

The hidden box that carries the calibration table in the window's layout
(`MemoKKal`) used to be a `QPlainTextEdit` filled with the table's 3,302
lines: 8–12 ms of start-up (`QTextDocument` takes about 3 µs per block,
whichever API fills it) and its document's memory, for a box that is never
shown. It now carries the compiled-in lines themselves, from which
`FormCreate` builds the table as before.

When the log empties at a wrap, the freed heap is handed back to the system
(`malloc_trim`). The buttons can let the log grow far past a cycle's lines
(42,629 in the soak test's simulated day); before, the program then stayed at
its largest footprint, by an amount that varied with the heap's
fragmentation. With it, the soak test finds the same resident memory, about
33 MiB, at every one of its 111 wraps. The peak figure above is unchanged: it
is reached before the last step clears the log.

## What was left alone, and why

- **The log's per-line layouts.** Qt offers no public way to drop a block's
  `QTextLayout` (`QTextBlock::clearLayout()` only clears its lines).
  `QPlainTextEdit::setMaximumBlockCount` would cap the memory but throw away
  lines the user can still scroll back to within a cycle.
- **Caching glyphs of log lines** (`QTextLayout::setCacheEnabled`) would
  spare reshaping the three lines drawn per step, but would keep glyph
  arrays for every line of the log.
- **The picture's format and size.** `picture()` is what the window shows, in
  window coordinates; a 16-bit format would change the background colour, a
  1-bit image would need converting on every paint.
- **The hands' drawing.** Erasing works by drawing the same line again in
  the background colour, so every pixel must come out exactly as before; a
  cheaper way to draw wide lines would first have to be shown to match.
- **Moving construction work into the timer's first 100 ms** (creating the
  log column or starting fontconfig later) would lower the start-up figure
  without making anything cheaper, so it was not done.
- **Extended precision in `BuildAgeOfYear`**: plain doubles would be faster,
  but where a value lands on an exact half, which way it rounds follows the
  last bits of 80-bit arithmetic.
EOF
} > "$output"
echo "bench: wrote $output"
