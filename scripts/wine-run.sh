#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix, home and XDG folders of its
# own under FOLDER, so the user's ~/.wine and home are never touched, and
# without a display. Runs may overlap (CTest runs two at once); the last to end
# stops the prefix's wineserver.
# Usage: scripts/wine-run.sh FOLDER PROGRAM [ARGUMENT...]
set -uo pipefail
folder=$(realpath -m "$1")
shift
export WINEPREFIX=$folder/prefix HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
    XDG_STATE_HOME=$HOME/.local/state
# No debugging chatter, and no offer to install Mono or Gecko into the prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A shared lock while a program runs; the prefix is made, and the server
# stopped, under the exclusive one.
exec 9>"$folder/wine.lock"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    flock -x 9
    [[ -f $WINEPREFIX/system.reg ]] || wine wineboot --init >/dev/null 2>&1
fi
flock -s 9
wine "$@"
status=$?
flock -u 9
if flock -x -n 9; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
fi
exit $status
