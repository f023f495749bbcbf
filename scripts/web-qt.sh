#!/usr/bin/env bash
# Builds a static, single-threaded Qt for WebAssembly once, with Debian's
# emscripten, from Debian's own qt6-base source (the same version as the host
# tools Debian ships, with Debian's patches), and keeps it in a cache outside
# the source tree. Prints the cached Qt's folder as its last line.
#
# The cache key holds Qt's and emscripten's versions and the configure
# options, so a change to any builds afresh beside the old one; an unchanged
# key reuses it. The Qt is relocatable with the emsdk/ folder inside it.
#
# Usage: scripts/web-qt.sh      (ORVANE_CACHE overrides the cache folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
[[ -n $version ]] || { echo "web-qt: qt6-base-dev-tools is not installed" >&2; exit 1; }
emscripten=$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || true)
[[ -n $emscripten ]] || { echo "web-qt: emscripten is not installed" >&2; exit 1; }

# Only what the program links: Core, Gui, Widgets and the wasm platform, one
# thread, sized for download. OpenGL stays: Qt 6.4's wasm backing store is
# built only with it. Freetype draws the embedded faces.
options=(-release -static -optimize-size -xplatform wasm-emscripten
         -qt-host-path /usr -nomake tests -nomake examples
         -no-feature-thread -no-dbus -no-icu -no-zstd
         -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype
         -no-feature-vulkan -no-feature-sql -no-feature-network -no-feature-testlib
         -no-feature-concurrent -no-feature-xml -no-feature-printsupport
         -no-feature-jpeg -no-feature-gif
         -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter)
key=$( { echo "$version"; echo "$emscripten"; printf '%s\n' "${options[@]}"; } | sha256sum | cut -c1-12)
upstream=${version#*:}
upstream=${upstream%%+*}
prefix=$cache/qt-$upstream-wasm-$key

# Qt's wasm build looks for emscripten through an emsdk folder: $EMSDK/.emscripten
# naming the root below it, and emcc and the CMake platform file there. This
# one points at Debian's emscripten. The platform file includes Debian's
# rather than linking to its folder, whose root detection a link would break.
make_emsdk() {
    local emsdk=$1
    mkdir -p "$emsdk/upstream/emscripten/cmake/Modules/Platform"
    printf "emsdk_path = '%s'\nEMSCRIPTEN_ROOT = emsdk_path + '/upstream/emscripten'\n" "$emsdk" >"$emsdk/.emscripten"
    ln -sfn /usr/bin/emcc "$emsdk/upstream/emscripten/emcc"
    ln -sfn /usr/bin/em++ "$emsdk/upstream/emscripten/em++"
    echo 'include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)' \
        >"$emsdk/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake"
}

if [[ -f $prefix/.complete ]]; then
    make_emsdk "$prefix/emsdk"   # cheap, and right again after the cache moved
    echo "web-qt: using the Qt built before, in $prefix" >&2
    echo "$prefix"
    exit 0
fi

echo "web-qt: building a static Qt $upstream for WebAssembly into $prefix" >&2
echo "web-qt: this is done once and takes about half an hour on two cores" >&2
work=$cache/work-wasm-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/build" "$prefix"
make_emsdk "$prefix/emsdk"
export EMSDK=$prefix/emsdk
# emscripten's linker needs acorn, which Debian keeps here; a node from
# elsewhere does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
src=$(scripts/qt-source.sh "$version" "$work/src" | tail -n1)

start=$(date +%s)
(cd "$work/build" &&
    "$src/configure" -prefix "$prefix" "${options[@]}" -- \
        "-DCMAKE_TOOLCHAIN_FILE=$EMSDK/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
    echo "web-qt: configured in $(( $(date +%s) - start )) s" &&
    cmake --build . --parallel "$(nproc)" &&
    echo "web-qt: configured and built in $(( $(date +%s) - start )) s" &&
    cmake --install .) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "web-qt: the Qt build failed; its log is $work/build.log" >&2
    exit 1
}
grep '^web-qt:' "$work/build.log" >"$prefix/build-times.txt" || true
cat "$prefix/build-times.txt" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
