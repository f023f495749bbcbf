#!/usr/bin/env bash
# Runs a Windows program under Wine, without a display, with a prefix, home,
# XDG folders and TMPDIR of its own under FOLDER, so the user's ~/.wine, home
# and /tmp are never touched. Runs may overlap (CTest runs two at once); the
# last to end stops the prefix's wineserver.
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
# Wine keeps its server's socket under TMPDIR: one of this prefix's own, the
# same for every run that shares its server, and short, as a socket's path
# must be; the run that stops the server removes it.
export TMPDIR=/tmp/orvane-wine-$(printf '%s' "$folder" | sha256sum | cut -c1-12)
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A shared lock while a program runs; the prefix is made, and the server
# stopped, under the exclusive one.
exec 9>"$folder/wine.lock"
# TMPDIR is made only while a lock is held, as the run that removes it holds
# the exclusive one.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    flock -x 9
    mkdir -p -m 700 "$TMPDIR"
    [[ -f $WINEPREFIX/system.reg ]] || wine wineboot --init >/dev/null 2>&1
fi
flock -s 9
mkdir -p -m 700 "$TMPDIR"
wine "$@"
status=$?
flock -u 9
if flock -x -n 9; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$TMPDIR"
fi
exit $status
