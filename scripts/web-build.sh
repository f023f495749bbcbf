#!/usr/bin/env bash
# make web: the clock for web browsers, as a static site of plain files in
# build-web/site/: the page (web/), the clock's core as one standalone .wasm
# built with Debian's emscripten, the faces it shows cut down to its
# characters, the icons, a service worker that keeps it all, the notices of
# everything inside, and each file also compressed with gzip and brotli for
# servers that send those as they are. With --floor, also the bench's floor
# page, in build-web/floor/.
set -euo pipefail
cd "$(dirname "$0")/.."

# emscripten's linker needs acorn, which Debian keeps here; a node from
# elsewhere does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Boost is header-only: a folder holding just the host's boost/ serves,
# without letting the host's C library headers in; the web preset looks for it
# in build-web/boost-headers.
# A build-web/ from the Qt build before this one is configured afresh.
if [[ -f build-web/CMakeCache.txt ]] && ! grep -q '^ORVANE_BUILD_WEB:BOOL=ON' build-web/CMakeCache.txt; then
    rm -rf build-web
fi
scripts/boost-headers.sh build-web >/dev/null
cmake --preset web >/dev/null ||
    { echo "web: configuring build-web failed" >&2; exit 1; }
cmake --build --preset web || { echo "web: the build failed" >&2; exit 1; }

site=build-web/site
rm -rf "$site"
mkdir -p "$site/notices" "$site/fonts"
cp web/index.html web/orvane.css web/orvane.js web/manifest.webmanifest build-web/web/orvane.wasm "$site/"
cp ui/desktop/org.orvane.orvane.svg "$site/icon.svg"
for size in 192 512; do
    rsvg-convert -w $size -h $size -o "$site/icon-$size.png" ui/desktop/org.orvane.orvane.svg
done
# Debian's Python, which has Debian's fonttools.
/usr/bin/python3 scripts/web-fonts.py web/index.html /usr/share/fonts/truetype/liberation2 "$site/fonts" ||
    { echo "web: cutting down the faces failed (Debian's python3-fonttools and python3-brotli)" >&2; exit 1; }

emscripten=$(dpkg-query -W -f='${Version}' emscripten)
liberation=$(dpkg-query -W -f='${Version}' fonts-liberation2)
sed -e "s/@EMSCRIPTEN_VERSION@/$emscripten/" -e "s/@LIBERATION_VERSION@/$liberation/" \
    web/NOTICES.txt.in >"$site/notices/NOTICES.txt"
cp LICENSE "$site/notices/LICENSE.txt"
cp /usr/share/doc/fonts-liberation2/copyright "$site/notices/Liberation-copyright.txt"
cp /usr/share/doc/emscripten/copyright "$site/notices/emscripten-copyright.txt"
# The Boost Software License, as Debian's copyright file for Boost states it.
awk '/^License: BSL-1.0$/ { text = ""; keep = 1; next }
     keep && /^$/ { keep = 0; last = text }
     keep { sub(/^ /, ""); if ($0 == ".") $0 = ""; text = text $0 "\n" }
     END { printf "%s", last }' /usr/share/doc/libboost1.74-dev/copyright >"$site/notices/BSL-1.0.txt"

# What a first visit downloads: the page with its style, script, core, faces
# and icon, and the manifest. The service worker keeps these from the start
# and the rest of the site once asked for, under a name made from the
# contents of every file: a build that changes any of them replaces the kept
# site.
visit=(index.html orvane.css orvane.js orvane.wasm fonts/sans.woff2 fonts/mono.woff2 fonts/mono-bold.woff2
       icon.svg manifest.webmanifest)
files=$(cd "$site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
hash=$(cd "$site" && for f in $files; do printf '%s\n' "$f"; sha256sum <"$f"; done | sha256sum | cut -c1-16)
list=$(printf '"./"'; printf ', "%s"' "${visit[@]}")
sed -e "s/@ORVANE_SITE_HASH@/$hash/" -e "s|@ORVANE_SITE_FILES@|$list|" web/sw.js >"$site/sw.js"
visit+=(sw.js)

# Every file also compressed, for a server that sends .gz or .br as they are;
# the same sources give the same bytes (no name or time in gzip's header).
find "$site" -type f ! -name '*.gz' ! -name '*.br' | while read -r f; do
    gzip -9nkf "$f"
    brotli -q 11 -kf "$f"
done

total() {
    local sum=0 f
    for f in "$@"; do sum=$((sum + $(stat -c %s "$site/$f"))); done
    echo "$sum"
}
kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1000 }'; }
sizes() {
    local raw=() gz=() br=() f
    for f in "$@"; do raw+=("$f") gz+=("$f.gz") br+=("$f.br"); done
    echo "$(kb "$(total "${raw[@]}")") raw, $(kb "$(total "${gz[@]}")") gzip, $(kb "$(total "${br[@]}")") brotli"
}
mapfile -t all < <(cd "$site" && find . -type f ! -name '*.gz' ! -name '*.br' | sed 's|^\./||' | LC_ALL=C sort)
echo "web: $site/"
echo "web: a first visit: $(sizes "${visit[@]}")"
echo "web: the whole site: $(sizes "${all[@]}")"

# For make bench: the floor the page is held against, a plain page of its own.
if [[ ${1:-} == --floor ]]; then
    rm -rf build-web/floor && mkdir -p build-web/floor
    find bench/web -maxdepth 1 -type f \( -name '*.html' -o -name '*.js' -o -name '*.css' \) \
        -exec cp {} build-web/floor/ \;
    for f in build-web/floor/*; do gzip -9nkf "$f"; done
fi
