#!/usr/bin/env bash
# Runs the benchmarks built in BUILD_DIR and writes their tables into OUTPUT,
# each between its pair of marker comments; the prose around them is kept.
# Usage: bench/run.sh BUILD_DIR OUTPUT
set -euo pipefail
build=$(realpath "$1")
output=$2
here=$(dirname "$0")
work=$(mktemp -d)
xvfb= program=
cleanup() {
    for pid in $program $xvfb; do kill $pid && wait $pid; done 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Qt and fontconfig write settings and caches: into folders of this run.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
date +%s >"$work/started"
cut -d' ' -f1-3 /proc/loadavg >"$work/load-before"

gbench=(--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        --benchmark_out_format=json)
echo "bench: start-up work (Google Benchmark)"
"$build/bench/bench_startup" "${gbench[@]}" --benchmark_repetitions=9 --benchmark_out="$work/startup.json"
echo "bench: one step against the log's length and the pixel ratio (Google Benchmark, offscreen)"
"$build/bench/bench_step" "${gbench[@]}" --benchmark_out="$work/step.json"

# The whole programs, in alternating rounds, on one X server of their own.
Xvfb -displayfd 3 -screen 0 1920x1440x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(<"$work/display") QT_QPA_PLATFORM=xcb
rounds=9 settle=2 seconds=10

echo "bench: start to the first step on screen (hyperfine, Xvfb)"
for round in $(seq $rounds); do
    hyperfine -N --style basic --warmup 1 --runs 3 --export-json "$work/first-step-$round.json" \
        "$build/bench/draw_only --first-step" "$build/bench/orvane_first_step"
done

# CPU over `seconds` once a program has settled (perf stat from outside), and
# its peak resident memory by then.
measure() {  # NAME COMMAND...
    local name=$1
    shift
    "$@" >/dev/null 2>&1 &
    program=$!
    sleep $settle
    perf stat -x, -e task-clock -p $program -o "$work/cpu-$name-$round" -- sleep $seconds
    grep VmHWM "/proc/$program/status" >"$work/rss-$name-$round"
    kill $program && wait $program || true
    program=
}
echo "bench: CPU per second and memory of whole programs ($rounds rounds, about $((rounds * 5 * (settle + seconds) / 60)) min)"
for round in $(seq $rounds); do
    measure draw-only "$build/bench/draw_only"
    measure draw-only-text "$build/bench/draw_only" --with-text
    measure orvane "$build/ui/orvane"
    measure orvane-ratio2 env QT_SCALE_FACTOR=2 "$build/ui/orvane"
    measure xclock xclock -update 0.1
    echo "bench: round $round of $rounds done"
done

cut -d' ' -f1-3 /proc/loadavg >"$work/load-after"
python3 "$here/tables.py" "$build" "$work" "$output" $rounds $seconds

# The page in Chromium against the floor page, with the desktop figures above
# beside it, when make web has built both (make bench does).
if [[ -f build-web/site/index.html && -f build-web/floor/index.html ]]; then
    echo "bench: the web page against its floor, in Chromium (5 rounds, about 5 min)"
    /usr/bin/python3 "$here/web.py" build-web/site build-web/floor "$output" 5 $seconds "$work"
fi
echo "bench: figures written to $output"
