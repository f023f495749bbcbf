#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, asking
# apt only for those dpkg does not already show as installed.
set -euo pipefail

packages=(
    g++ make cmake ninja-build pkg-config dpkg-dev file
    qt6-base-dev qt6-qpa-plugins libgl-dev
    libgtest-dev libbenchmark-dev libboost-dev
    fonts-liberation2 locales-all
    xvfb xauth x11-utils x11-apps xdotool imagemagick
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || { echo "install-deps: apt-get update failed" >&2; exit 1; }
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || { echo "install-deps: apt-get install failed for: ${missing[*]}" >&2; exit 1; }
