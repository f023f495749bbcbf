#!/usr/bin/env bash
# Takes screenshots of the Windows installer's welcome and finish pages under
# Wine, in an Xvfb and a Wine prefix of its own, at a scale set as Windows'
# display settings set it: LOGPIXELSY dots per inch, 96 being 100 %. It goes
# through the pages as a user does, with Enter, installing into the prefix.
# Usage: windows-installer-screenshot.sh SETUP.exe WELCOME.png FINISH.png LOGPIXELS
set -euo pipefail
# In an X server of its own, which xvfb-run ends once the script has; room
# for a window at twice its size, frame and all.
if [[ -z ${ORVANE_SCREENSHOT_X:-} ]]; then
    ORVANE_SCREENSHOT_X=1 exec xvfb-run -a -s "-screen 0 2048x1536x24 -noreset -nolisten tcp" "$0" "$@"
fi
setup=$(realpath "$1")
welcome=$2
finish=$3
dpi=$4
source "$(dirname "$0")/wine-screen.sh"
wine_screen "$dpi"
wine "$setup" >/dev/null 2>&1 &
window=
for _ in $(seq 600); do
    window=$(xdotool search --name '^ORVANE' 2>/dev/null | head -n1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "windows-installer-screenshot: no installer window appeared" >&2; exit 1; }

shot=$folder/shot.png
# The window once two pictures of it in a row are the same, and differ from
# BEFORE (a picture of the page before, or nothing).
settled() {
    local before=${1:-} previous=$folder/previous.png
    for _ in $(seq 300); do
        import -window "$window" "$shot" 2>/dev/null || true
        if [[ -s $previous ]] && cmp -s <(convert "$shot" rgb:-) <(convert "$previous" rgb:-) &&
            { [[ -z $before ]] || ! cmp -s <(convert "$shot" rgb:-) <(convert "$before" rgb:-); }; then
            return 0
        fi
        cp "$shot" "$previous" 2>/dev/null || true
        sleep 0.1
    done
    echo "windows-installer-screenshot: the installer's page did not settle" >&2
    exit 1
}
# Whether the picture of the dial is on the page: the hands meet, black, at
# the dial's centre, 82 x 116 pixels from the corner at 100 %.
dial_shown() {
    [[ $(convert "$shot" -format "%[fx:p{$((82 * dpi / 96)),$((116 * dpi / 96))}.intensity < 0.2]" info:) == 1 ]]
}

settled
dial_shown || { cp "$shot" "$welcome"; echo "windows-installer-screenshot: no dial on the welcome page ($welcome)" >&2; exit 1; }
cp "$shot" "$welcome"
# Welcome, licence and folder: Next, I Agree and Install, each once its page
# is shown; then the finish page, which shows the dial again.
for _ in 1 2 3; do
    cp "$shot" "$folder/page.png"
    xdotool windowfocus --sync "$window" key Return
    settled "$folder/page.png"
done
for _ in $(seq 600); do
    dial_shown && break
    settled "$folder/page.png"
    cp "$shot" "$folder/page.png"
done
dial_shown || { echo "windows-installer-screenshot: no dial on the finish page" >&2; exit 1; }
cp "$shot" "$finish"
echo "windows-installer-screenshot: $welcome and $finish ($(identify -format '%wx%h' "$finish") at $dpi dpi)"
