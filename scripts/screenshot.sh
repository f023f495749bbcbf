#!/usr/bin/env bash
# Takes a screenshot of the running program in its own Xvfb server.
# Usage: screenshot.sh PROGRAM OUTPUT.png
set -euo pipefail
program=$1
output=$2
runtime=$(mktemp -d)
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb ${app:-} 2>/dev/null || true; rm -rf "$runtime" "$displayfile"' EXIT
for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime
"$program" &
app=$!
# Long enough for a few dozen steps, so the log column has lines in it.
sleep 4
import -window root -crop 797x637+0+0 +repage "$output"
echo "screenshot: $output"
