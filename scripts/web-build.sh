#!/usr/bin/env bash
# make web: the program for web browsers, as a static site of plain files in
# build-web/site/: the page, the program's .js and .wasm, Qt's loader, the
# icon, Qt's translations (one fetched per visit), the notices of everything
# linked in, and each file also compressed with gzip and brotli for servers
# that send those as they are. With --floor, also the bench's floor page.
set -euo pipefail
cd "$(dirname "$0")/.."

qt=$(scripts/web-qt.sh | tail -n1)
export EMSDK=$qt/emsdk
# emscripten's linker needs acorn, which Debian keeps here; a node from
# elsewhere does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Boost is header-only: a folder holding just the host's boost/ serves,
# without letting the host's C library headers in.
mkdir -p build-web/boost-headers && ln -sfn /usr/include/boost build-web/boost-headers/boost
cmake --preset web "-DCMAKE_TOOLCHAIN_FILE=$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DBoost_NO_BOOST_CMAKE=ON "-DBoost_INCLUDE_DIR=$PWD/build-web/boost-headers" >/dev/null ||
    { echo "web: configuring build-web failed" >&2; exit 1; }
cmake --build --preset web || { echo "web: the build failed" >&2; exit 1; }

site=build-web/site
rm -rf "$site"
mkdir -p "$site/notices" "$site/translations"
cp build-web/ui/orvane.js build-web/ui/orvane.wasm build-web/ui/qtloader.js "$site/"
cp build-web/ui/icon/org.orvane.orvane-64.png "$site/orvane.png"
languages=()
for qm in /usr/share/qt6/translations/qtbase_*.qm; do
    name=$(basename "$qm" .qm)
    cp "$qm" "$site/translations/"
    languages+=("\"${name#qtbase_}\"")
done
list=$(IFS=,; echo "[${languages[*]}]")
sed -e "s/@ORVANE_QT_LANGUAGES@/$list/" -e "s/@ORVANE_WASM_BYTES@/$(stat -c %s "$site/orvane.wasm")/" \
    web/index.html >"$site/index.html"

qt_debian=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${qt_debian%%+*}
emscripten=$(dpkg-query -W -f='${Version}' emscripten)
sed -e "s/@QT_DEBIAN_VERSION@/$qt_debian/" -e "s/@QT_VERSION@/${qt_version#*:}/" \
    -e "s/@EMSCRIPTEN_VERSION@/$emscripten/" web/NOTICES.txt.in >"$site/notices/NOTICES.txt"
cp LICENSE "$site/notices/LICENSE.txt"
cp /usr/share/common-licenses/LGPL-3 "$site/notices/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$site/notices/GPL-3.txt"
cp /usr/share/doc/libqt6core6/copyright "$site/notices/Qt-copyright.txt"
cp /usr/share/doc/qt6-translations-l10n/copyright "$site/notices/Qt-translations-copyright.txt"
cp /usr/share/doc/fonts-liberation2/copyright "$site/notices/Liberation-copyright.txt"
cp /usr/share/doc/emscripten/copyright "$site/notices/emscripten-copyright.txt"

# Every file also compressed, for a server that sends .gz or .br as they are;
# the same sources give the same bytes (no name or time in gzip's header).
find "$site" -type f ! -name '*.gz' ! -name '*.br' | while read -r f; do
    gzip -9nkf "$f"
    if command -v brotli >/dev/null; then brotli -q 11 -kf "$f"; fi
done

# What a visitor downloads: the page, the loader, the program and the icon
# (a translation adds some 0.1 MB, and only where the browser's language has one).
visit=(index.html qtloader.js orvane.js orvane.wasm orvane.png)
total() { local sum=0; for f in "${visit[@]}"; do sum=$((sum + $(stat -c %s "$site/$f$1"))); done; echo "$sum"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
raw=$(total "") gz=$(total .gz)
br=$([[ -f $site/orvane.wasm.br ]] && mb "$(total .br)" || echo "no brotli")
echo "web: $site/ (a visit downloads $(mb "$raw") raw, $(mb "$gz") with gzip, $br with brotli)"

# For make bench: the floor the page is held against, built with the same Qt,
# in build-web/floor/.
if [[ ${1:-} == --floor ]]; then
    cmake --build build-web --target web_floor || { echo "web: the floor's build failed" >&2; exit 1; }
    rm -rf build-web/floor && mkdir -p build-web/floor
    cp build-web/bench/web/web_floor.js build-web/bench/web/web_floor.wasm build-web/bench/web/qtloader.js \
        bench/web/index.html build-web/floor/
    for f in build-web/floor/*; do gzip -9nkf "$f"; done
fi
