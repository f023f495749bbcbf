#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows once, with Debian's MinGW-w64, from
# Debian's own qt6-base source (the same version as the host tools Debian
# ships, with Debian's patches), and keeps it in a cache outside the source
# tree. Prints the cached Qt's folder as its last line.
#
# The cache key holds Qt's version and a digest of what shapes the build (the
# configure options and the toolchain file), so a change to either builds
# afresh beside the old one; an unchanged key reuses it.
# The installed Qt is relocatable, so the cache may be moved or copied.
#
# Usage: scripts/windows-qt.sh      (ORVANE_CACHE overrides the cache folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
[[ -n $version ]] || { echo "windows-qt: qt6-base-dev-tools is not installed" >&2; exit 1; }

# Only what the program uses: Core, Gui, Widgets and the windows platform.
# Debian's source drops wintab, hence no tablet events; Qt 6.4 does not link
# without Direct2D, so only its 1.1 variant goes. Without freetype Qt draws text
# with the native Windows font engines.
options=(-release -static -static-runtime -xplatform win32-g++
         -device-option CROSS_COMPILE=x86_64-w64-mingw32-
         -qt-host-path /usr -nomake tests -nomake examples
         -no-opengl -no-dbus -no-icu -no-zstd -no-freetype
         -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz
         -no-feature-vulkan -no-feature-sql -no-feature-network -no-feature-testlib
         -no-feature-concurrent -no-feature-xml -no-feature-printsupport
         -no-feature-jpeg -no-feature-gif -no-feature-tabletevent -no-feature-direct2d1_1)
key=$( { echo "$version"; printf '%s\n' "${options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
upstream=${version#*:}
upstream=${upstream%%+*}
prefix=$cache/qt-$upstream-mingw-$key

if [[ -f $prefix/.complete ]]; then
    echo "windows-qt: using the Qt built before, in $prefix" >&2
    echo "$prefix"
    exit 0
fi

echo "windows-qt: building a static Qt $upstream for Windows into $prefix" >&2
echo "windows-qt: this is done once and takes about half an hour on two cores" >&2
work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
# Debian's source, Debian's patches applied; downloaded once into the cache
# and kept for the next build.
src=$(scripts/qt-source.sh "$version" "$work/src" | tail -n1)

mkdir -p "$work/build"
(cd "$work/build" &&
    "$src/configure" -prefix "$prefix" "${options[@]}" -- \
        "-DCMAKE_TOOLCHAIN_FILE=$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
    cmake --build . --parallel "$(nproc)" &&
    cmake --install .) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "windows-qt: the Qt build failed; its log is $work/build.log" >&2
    exit 1
}
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
