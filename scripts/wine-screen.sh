# Sourced by the Windows screenshot scripts, after their arguments are read:
# a Wine prefix, home, XDG folders and TMPDIR of the script's own in a
# temporary folder ($folder), removed at exit with Wine's server, and
# Windows' display scale set to LOGPIXELS dots per inch, 96 being 100 %.
# The script itself runs in an X server of its own (xvfb-run, see each).
# Usage: wine_screen LOGPIXELS
wine_screen() {
    folder=$(mktemp -d)
    # Wine's server socket goes under TMPDIR, here inside the folder.
    export WINEPREFIX=$folder/prefix HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime TMPDIR=$folder/tmp
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
        XDG_STATE_HOME=$HOME/.local/state
    # No debugging chatter, and no offer to install Mono or Gecko into the prefix.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR" "$TMPDIR"
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$folder"' EXIT
    wine wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
