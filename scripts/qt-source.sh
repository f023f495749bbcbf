#!/usr/bin/env bash
# Unpacks Debian's own qt6-base source, Debian's patches applied, into the
# folder given, and prints the unpacked tree's path as its last line. The
# source packages are fetched once into the cache and kept there, so a
# rebuild of the Windows Qt downloads nothing.
#
# Usage: scripts/qt-source.sh VERSION DEST    (ORVANE_CACHE overrides the cache)
set -euo pipefail
version=$1
dest=$2
cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}
store=$cache/qt6-base-source-${version//:/_}
mkdir -p "$dest"

if ! ls "$store"/*.dsc >/dev/null 2>&1; then
    # Through a private apt configuration: the system's own archives with
    # deb-src added, nothing system-wide changed.
    apt=$cache/apt-source
    rm -rf "$apt" "$store.partial"
    mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d" "$store.partial"
    apt_private=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::Archives=$apt/archives"
                 -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o APT::Sandbox::User=root)
    : >"$apt/sources.list"
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt/sources.list"
    fi
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt/sources.list.d/$(basename "$f")"
    done
    apt-get "${apt_private[@]}" update -qq
    (cd "$store.partial" && apt-get "${apt_private[@]}" source -qq --download-only "qt6-base=$version")
    rm -rf "$apt" "$store"
    mv "$store.partial" "$store"
fi

# dpkg-source checks the signatures' digests, unpacks and applies Debian's patches.
(cd "$dest" && dpkg-source -q -x "$(ls "$store"/*.dsc | head -n1)" >/dev/null)
src=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[[ -d $src ]] || { echo "qt-source: the qt6-base source did not unpack" >&2; exit 1; }
echo "$src"
