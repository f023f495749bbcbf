#!/usr/bin/env bash
# Runs the benchmarks built in BUILD_DIR and writes their tables into OUTPUT,
# each between its pair of marker comments; the prose around them is kept.
# Usage: bench/run.sh BUILD_DIR OUTPUT
set -euo pipefail
build=$(realpath "$1")
output=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Qt and fontconfig write settings and caches: into folders of this run.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# The desktop's own buses are not this run's: a program measured without a
# screen reader must not find the user's.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY
date +%s >"$work/started"
cut -d' ' -f1-3 /proc/loadavg >"$work/load-before"

gbench=(--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        --benchmark_out_format=json)
echo "bench: start-up work (Google Benchmark)"
"$build/bench/bench_startup" "${gbench[@]}" --benchmark_repetitions=9 --benchmark_out="$work/startup.json"
echo "bench: one step against the log's length and the pixel ratio (Google Benchmark, offscreen)"
"$build/bench/bench_step" "${gbench[@]}" --benchmark_out="$work/step.json"
echo "bench: the log's offsets, ASCII only and with one letter beyond it (Google Benchmark, offscreen)"
"$build/bench/bench_log_offsets" "${gbench[@]}" --benchmark_repetitions=9 --benchmark_out="$work/log-offsets.json"

# The whole programs on an X server and a session bus of their own. The bus
# is not given the display: the accessibility bus's launcher, which it starts,
# would write its address on the X server's root window, where every Qt
# program on that server finds it and turns its bridge on, those measured
# without a screen reader too.
rounds=9 seconds=10 reader_rounds=7
env -u DISPLAY dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1440x24 -noreset" \
    "$here/on_display.sh" "$build" "$work" $rounds $seconds $reader_rounds

cut -d' ' -f1-3 /proc/loadavg >"$work/load-after"
python3 "$here/tables.py" "$build" "$work" "$output" $rounds $seconds $reader_rounds

# The page in Chromium against its floor page, with the desktop program's CPU
# above beside it, when make web has built both (make bench does): three
# alternating rounds of 30 s each.
if [[ -f build-web/site/index.html && -f build-web/floor/index.html ]]; then
    echo "bench: the web page against its floor, in Chromium (3 rounds, about 6 min)"
    /usr/bin/python3 "$here/web.py" build-web/site build-web/floor "$output" 3 30 "$work"
fi
echo "bench: figures written to $output"
