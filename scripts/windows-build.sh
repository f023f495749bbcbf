#!/usr/bin/env bash
# make windows: the program for 64-bit Windows as one static orvane.exe in
# build-windows/, a zip for users with the executable, a README, the
# program's licence and the notices of everything linked into it, and an
# installer of those files.
set -euo pipefail
cd "$(dirname "$0")/.."

qt=$(scripts/windows-qt.sh | tail -n1)
boost=$(scripts/boost-headers.sh build-windows)
cmake --preset windows "-DCMAKE_PREFIX_PATH=$qt" "-DCMAKE_FIND_ROOT_PATH=$qt" -DBoost_NO_BOOST_CMAKE=ON \
    "-DBoost_INCLUDE_DIR=$boost" >/dev/null ||
    { echo "windows: configuring build-windows failed" >&2; exit 1; }
cmake --build --preset windows || { echo "windows: the build failed" >&2; exit 1; }
x86_64-w64-mingw32-strip -o build-windows/orvane.exe build-windows/ui/orvane.exe

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name=orvane-$version-windows-x64
stage=build-windows/$name
rm -rf "$stage" "build-windows/$name.zip"
mkdir -p "$stage/notices"
# The exact source the program was built from, as the LGPL's relinking asks:
# the commit, or, where files have changed since, a commit of them made aside
# (git stash create changes nothing), archived beside the zip and the
# installer and in both.
source=orvane-$version-source
rm -f "build-windows/$source.zip"
if commit=$(git rev-parse --verify HEAD 2>/dev/null); then
    changed=$(git stash create)
    commit=${changed:-$commit}
    git archive --format=zip -9 "--prefix=$source/" -o "build-windows/$source.zip" "$commit"
else
    # Built from an unpacked source archive, which is no git checkout: its
    # files as they are now, without what builds put beside them.
    commit="none (not a git checkout)"
    folder=$(mktemp -d)
    ln -s "$PWD" "$folder/$source"
    (cd "$folder" && find "$source/" -path "$source/build*" -prune -o -type f -print | LC_ALL=C sort |
        zip -q -X -9 -@ "$OLDPWD/build-windows/$source.zip")
    rm -rf "$folder"
fi
mkdir -p "$stage/source"
cp "build-windows/$source.zip" "$stage/source/"
# Text files with Windows line ends, for every editor there.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
cp build-windows/orvane.exe "$stage/"
crlf packaging/windows/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
qt_debian=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${qt_debian%%+*}
sed "s/@QT_DEBIAN_VERSION@/$qt_debian/; s/@QT_VERSION@/${qt_version#*:}/; s/@SOURCE@/$source.zip/g" \
    packaging/windows/NOTICES.txt.in | crlf /dev/stdin "$stage/notices/NOTICES.txt"
crlf /usr/share/common-licenses/LGPL-3 "$stage/notices/LGPL-3.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/notices/GPL-3.txt"
crlf /usr/share/doc/libqt6core6/copyright "$stage/notices/Qt-copyright.txt"
crlf /usr/share/doc/qt6-translations-l10n/copyright "$stage/notices/Qt-translations-copyright.txt"
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/notices/MinGW-w64-copyright.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/notices/GCC-runtime-copyright.txt"

# The same sources give the same zip: every entry dated by the last commit.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$stage" -exec touch -h -d "@$stamp" {} +
(cd build-windows && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$name.zip")
# The installer of the same files, for those who install programs rather than
# unzip them.
setup=build-windows/orvane-$version-setup.exe
scripts/windows-installer.sh "$stage" "$version" build-windows/ui/orvane.ico "$setup" ||
    { echo "windows: building the installer failed" >&2; exit 1; }
size() { du -h "$1" | cut -f1; }
echo "windows: build-windows/orvane.exe ($(size build-windows/orvane.exe)), build-windows/$name.zip" \
    "($(size "build-windows/$name.zip")), $setup ($(size "$setup")) and build-windows/$source.zip" \
    "($(size "build-windows/$source.zip"), commit $commit)"
