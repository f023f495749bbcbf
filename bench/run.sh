#!/usr/bin/env bash
# Runs the benchmarks built in BUILD_DIR and writes their tables into OUTPUT,
# each between its pair of marker comments; the prose around them is kept.
# Usage: bench/run.sh BUILD_DIR OUTPUT
set -euo pipefail
build=$(realpath "$1")
output=$2
here=$(dirname "$0")
work=$(mktemp -d)
xvfb= program= listener= services=
# Ends what the run started, newest first. The accessibility bus's processes
# are started by the buses rather than by this script, so they are waited for
# by their ids before their folders go.
cleanup() {
    for pid in $program $listener $services $xvfb; do
        kill $pid || continue
        wait $pid || true
        for _ in $(seq 50); do kill -0 $pid || break; sleep 0.1; done
    done 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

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

# The whole programs, in alternating rounds, on one X server of their own.
Xvfb -displayfd 3 -screen 0 1920x1440x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(<"$work/display") QT_QPA_PLATFORM=xcb
rounds=9 settle=2 seconds=10

# A screen reader's setting, of this run's own: a session bus, the
# accessibility bus that it starts when asked for its address (with the
# registry, which the accessibility bus starts), and a listener registered for
# every "object:" event. The buses are not given the display: the
# accessibility bus's launcher would write its address on the X server's root
# window, where every Qt program on that server finds it and turns its bridge
# on, those measured without a screen reader too.
env -u DISPLAY dbus-daemon --session --nofork --print-address=1 >"$work/session-bus" 2>"$work/session-bus.err" &
services=$!
for _ in $(seq 100); do [[ -s $work/session-bus ]] && break; sleep 0.1; done
[[ -s $work/session-bus ]] || { echo "bench: dbus-daemon did not start" >&2; exit 1; }
session_bus=$(head -1 "$work/session-bus")
a11y_bus=$(env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$session_bus" dbus-send --session --print-reply=literal \
    --reply-timeout=20000 --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ') \
    || { echo "bench: the accessibility bus did not start (Debian package at-spi2-core)" >&2; exit 1; }
env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$session_bus" /usr/bin/python3 "$here/atspi_listener.py" \
    >"$work/heard" 2>"$work/heard.err" &
listener=$!
for _ in $(seq 200); do grep -qx ready "$work/heard" && break; sleep 0.1; done
grep -qx ready "$work/heard" || { echo "bench: the listener did not start (Debian package python3-pyatspi):" \
    "$(cat "$work/heard.err")" >&2; exit 1; }
# The ids of the accessibility bus's processes, to end them with the run.
pid_of() {  # BUS NAME
    dbus-send --bus="$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$2" | awk '{print $2}'
}
launcher=$(pid_of "$session_bus" org.a11y.Bus)
services="$(pid_of "$a11y_bus" org.a11y.atspi.Registry) $launcher $(ps -o pid= --ppid "$launcher") $services"
# Both on that session bus and its accessibility bus; only the second has
# Qt's bridge on, as a screen reader's start turns it on.
without_reader=(env DBUS_SESSION_BUS_ADDRESS="$session_bus")
with_reader=(env DBUS_SESSION_BUS_ADDRESS="$session_bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)

# The listener's count so far: one line, events heard and applications on the bus.
heard() {
    local lines
    lines=$(wc -l <"$work/heard")
    kill -USR1 $listener
    for _ in $(seq 100); do (($(wc -l <"$work/heard") > lines)) && break; sleep 0.05; done
    tail -1 "$work/heard"
}

echo "bench: start to the first step on screen (hyperfine, Xvfb)"
for round in $(seq $rounds); do
    hyperfine -N --style basic --warmup 1 --runs 3 --export-json "$work/first-step-$round.json" \
        "$build/bench/draw_only --first-step" "$build/bench/orvane_first_step"
done

# One step and the memory a log line takes on this X server, with a screen
# reader and without: in each round a process of each side, the two taking
# turns run by run through two FIFOs, so that a run of one follows the same run
# of the other; which side goes first alternates between rounds. Both are held
# to the same core, so that a pair does not differ by what shares its core.
reader_rounds=7 core=$(($(nproc) - 1))
mkfifo "$work/turn-1" "$work/turn-2"
# Held open for all rounds, so that a turn handed on is kept until taken.
exec 3<>"$work/turn-1" 4<>"$work/turn-2"
echo "bench: one step with a screen reader and without (Google Benchmark, Xvfb, $reader_rounds rounds)"
for round in $(seq $reader_rounds); do
    order=(without with)
    ((round % 2)) || order=(with without)
    printf t >&3
    sides=()
    for turn in 1 2; do
        reader=${order[turn - 1]}
        if [[ $reader == with ]]; then setting=("${with_reader[@]}"); else setting=("${without_reader[@]}"); fi
        taskset -c $core "${setting[@]}" "$build/bench/bench_step" --on-display \
            --take-turns="$work/turn-$turn,$work/turn-$((3 - turn))" "${gbench[@]}" \
            --benchmark_enable_random_interleaving=false --benchmark_report_aggregates_only=false \
            --benchmark_out="$work/step-$reader-reader-$round.json" >"$work/step-$reader-reader.log" 2>&1 &
        sides+=($!)
    done
    # A side that fails would leave the other waiting for its turn: the
    # cleanup ends both.
    program="${sides[*]}"
    for _ in "${sides[@]}"; do
        wait -n "${sides[@]}" 2>/dev/null && continue
        cat "$work"/step-*-reader.log >&2
        exit 1
    done
    program=
    # The last turn, handed back to the side that went first.
    read -r -N 1 -t 5 -u 3 _ || true
done
exec 3>&- 4>&-

# CPU over `seconds` once a program has settled (perf stat from outside), and
# its peak resident memory by then.
measure() {  # NAME COMMAND...
    local name=$1
    shift
    "$@" >/dev/null 2>&1 &
    program=$!
    sleep $settle
    # What a listening screen reader heard meanwhile.
    [[ $name != *-with-reader ]] || heard >"$work/heard-$name-$round"
    perf stat -x, -e task-clock -p $program -o "$work/cpu-$name-$round" -- sleep $seconds
    [[ $name != *-with-reader ]] || heard >>"$work/heard-$name-$round"
    grep VmHWM "/proc/$program/status" >"$work/rss-$name-$round"
    kill $program && wait $program || true
    program=
}
echo "bench: CPU per second and memory of whole programs ($rounds rounds, about $((rounds * 7 * (settle + seconds) / 60)) min)"
for round in $(seq $rounds); do
    measure draw-only "$build/bench/draw_only"
    measure draw-only-text "$build/bench/draw_only" --with-text
    measure orvane "$build/ui/orvane"
    measure orvane-ratio2 env QT_SCALE_FACTOR=2 "$build/ui/orvane"
    measure xclock xclock -update 0.1
    measure orvane-without-reader "${without_reader[@]}" "$build/ui/orvane"
    measure orvane-with-reader "${with_reader[@]}" "$build/ui/orvane"
    echo "bench: round $round of $rounds done"
done

cut -d' ' -f1-3 /proc/loadavg >"$work/load-after"
python3 "$here/tables.py" "$build" "$work" "$output" $rounds $seconds $reader_rounds

# The page in Chromium against the floor page, with the desktop figures above
# beside it, when make web has built both (make bench does).
if [[ -f build-web/site/index.html && -f build-web/floor/index.html ]]; then
    # Nine rounds: a page's first frame waits on the browser's software WebGL,
    # whose start varies by a third from one run to the next.
    echo "bench: the web page against its floor, in Chromium (9 rounds, about 16 min)"
    /usr/bin/python3 "$here/web.py" build-web/site build-web/floor "$output" 9 $seconds "$work"
fi
echo "bench: figures written to $output"
