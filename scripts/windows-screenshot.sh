#!/usr/bin/env bash
# Takes a screenshot of the Windows program's window under Wine, in an Xvfb
# and a Wine prefix of its own, at a scale set as Windows' display settings
# set it: LOGPIXELS dots per inch, 96 being 100 %, 144 150 % and 192 200 %.
# Usage: windows-screenshot.sh PROGRAM.exe OUTPUT.png LOGPIXELS
set -euo pipefail
# In an X server of its own, which xvfb-run ends once the script has; room
# for a window at twice its size, frame and all.
if [[ -z ${ORVANE_SCREENSHOT_X:-} ]]; then
    ORVANE_SCREENSHOT_X=1 exec xvfb-run -a -s "-screen 0 2048x1536x24 -noreset -nolisten tcp" "$0" "$@"
fi
program=$(realpath "$1")
output=$2
dpi=$3
source "$(dirname "$0")/wine-screen.sh"
wine_screen "$dpi"
wine "$program" >/dev/null 2>&1 &
window=
for _ in $(seq 600); do
    window=$(xdotool search --name 'O R V A N E' 2>/dev/null | head -n1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "windows-screenshot: no window appeared" >&2; exit 1; }
# Once a few dozen steps have filled the log column: its grey in its lowest
# rows, 553 to 593 pixels down, 624 to 777 across, at the scale.
log_area=$((153 * dpi / 96))x$((40 * dpi / 96))+$((624 * dpi / 96))+$((553 * dpi / 96))
shot=$folder/shot.png
for _ in $(seq 600); do
    import -window "$window" "$shot" 2>/dev/null &&
        convert "$shot" -crop "$log_area" +repage -format %c histogram:info:- | grep -qi '#808080' && break
    sleep 0.1
done
convert "$shot" -crop "$log_area" +repage -format %c histogram:info:- | grep -qi '#808080' ||
    { echo "windows-screenshot: the log column did not fill" >&2; exit 1; }
cp "$shot" "$output"
echo "windows-screenshot: $output ($(identify -format '%wx%h' "$output") at $dpi dpi)"
