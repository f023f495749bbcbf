#!/usr/bin/env bash
# Takes a screenshot of the running program in its own Xvfb server, at the
# given device pixel ratio (QT_SCALE_FACTOR; 1 if left out).
# Usage: screenshot.sh PROGRAM OUTPUT.png [RATIO]
set -euo pipefail
program=$1
output=$2
ratio=${3:-1}
# The screen and the window's 797 x 637, in device pixels.
read -r screen_size window_size < <(awk -v r="$ratio" 'function up(x) { return x == int(x) ? x : int(x) + 1 }
    BEGIN { printf "%dx%dx24 %dx%d\n", up(1024 * r), up(768 * r), up(797 * r), up(637 * r) }')
# In an X server of its own, which xvfb-run ends once the script has.
if [[ -z ${ORVANE_SCREENSHOT_X:-} ]]; then
    ORVANE_SCREENSHOT_X=1 exec xvfb-run -a -s "-screen 0 $screen_size -noreset -nolisten tcp" "$0" "$@"
fi
runtime=$(mktemp -d)
# The program first, so that it does not see its X server go away.
trap 'kill ${app:-} 2>/dev/null || true; wait ${app:-} 2>/dev/null || true; rm -rf "$runtime"' EXIT
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime QT_SCALE_FACTOR=$ratio
"$program" &
app=$!
# Once a few dozen steps have filled the log column: its grey in its lowest
# rows, 553 to 593 pixels down, 624 to 777 across.
read -r log_area < <(awk -v r="$ratio" 'BEGIN { printf "%dx%d+%d+%d\n", 153 * r, 40 * r, 624 * r, 553 * r }')
shot=$runtime/shot.png
for _ in $(seq 600); do
    import -window root -crop "$window_size+0+0" +repage "$shot" 2>/dev/null &&
        convert "$shot" -crop "$log_area" +repage -format %c histogram:info:- | grep -qi '#808080' && break
    sleep 0.1
done
convert "$shot" -crop "$log_area" +repage -format %c histogram:info:- | grep -qi '#808080' ||
    { echo "screenshot: the log column did not fill" >&2; exit 1; }
cp "$shot" "$output"
echo "screenshot: $output"
