#!/usr/bin/env bash
# Installs the Debian packages named on the command line, asking apt only for
# those dpkg does not already show as installed. Each make target passes its
# own list (see the Makefile), so `make run` fetches only what the program needs.
# Usage: install-deps.sh "COMMAND TO RUN AGAIN" PACKAGE...
set -euo pipefail

again=$1
shift

missing=()
for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Another apt run (an upgrade in the background) may hold the lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=600)
as_root="su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'"
need_root() {
    echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
    echo "install-deps: install them as root with:  $as_root" >&2
    echo "install-deps: then run again:  $again" >&2
    exit 1
}

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    # A stock Debian install has no sudo, and a user may not be allowed it.
    command -v sudo >/dev/null && sudo -v || need_root
    sudo=(sudo)
fi

# apt lists the packages and the download and disk sizes, then asks; without a
# terminal, or in CI, it goes ahead on its own.
if [[ ! -t 0 || "${CI:-}" == true ]]; then
    apt=(env DEBIAN_FRONTEND=noninteractive "${apt[@]}" -y)
fi
echo "install-deps: installing the missing Debian packages: ${missing[*]}"
"${sudo[@]}" "${apt[@]}" update -qq || { echo "install-deps: apt-get update failed" >&2; exit 1; }
"${sudo[@]}" "${apt[@]}" install --no-install-recommends "${missing[@]}" \
    || { echo "install-deps: apt-get install did not finish; needed: ${missing[*]}" >&2; exit 1; }
