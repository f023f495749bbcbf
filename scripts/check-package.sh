#!/usr/bin/env bash
# Checks the .deb in a build dir the way Debian and software centres would:
# lintian on the package, then AppStream and the desktop entry as installed.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
# The newest, as an older version's package may still lie beside it.
deb=$(ls -t "$build_dir"/orvane_*.deb 2>/dev/null | head -1)
[[ -n $deb ]] || { echo "check-package: no orvane .deb in $build_dir" >&2; exit 1; }
tree=$(mktemp -d)
# lintian leaves its cache files (mldbm-elf-*) in its temporary folder: it
# gets one of its own, removed with the rest.
scratch=$(mktemp -d)
trap 'rm -rf "$tree" "$scratch"' EXIT
dpkg-deb -x "$deb" "$tree"
failed=0
fail() { echo "check-package: $*" >&2; failed=1; }

# The maintainer address is a placeholder until the project has a real one;
# lintian's two tags for it are the only ones let through.
placeholder_tags=bogus-mail-host,bogus-mail-host-in-debian-changelog
echo "check-package: lintian $deb (not failing on $placeholder_tags)"
TMPDIR=$scratch lintian -I --fail-on error,warning --suppress-tags "$placeholder_tags" "$deb" || fail "lintian found errors or warnings"

desktop=$(find "$tree/usr/share/applications" -name '*.desktop')
hints=$(desktop-file-validate "$desktop" 2>&1) || true
[[ -z $hints ]] || fail "desktop-file-validate: $hints"

for metainfo in "$tree"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejected $(basename "$metainfo")"
done
# The tree as installed: the metainfo finds its desktop entry.
appstreamcli validate-tree --no-net "$tree" >/dev/null || fail "appstreamcli validate-tree failed"

# One id names the desktop entry, its icon and the metainfo.
id=$(basename "$desktop" .desktop)
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
[[ -f $tree/usr/share/icons/hicolor/scalable/apps/$id.svg ]] || fail "no icon $id.svg"
[[ -f $tree/usr/share/metainfo/$id.metainfo.xml ]] || fail "no metainfo $id.metainfo.xml"

# The package, its changelog and the metainfo's newest release name one version.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
release_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$tree/usr/share/metainfo/$id.metainfo.xml" | head -1)
[[ $changelog_version == "$version" ]] || fail "packaging/changelog's newest entry is $changelog_version, the package $version"
[[ $release_version == "$version" ]] || fail "the metainfo's newest release is $release_version, the package $version"

[[ $failed -eq 0 ]] || exit 1
echo "check-package: $(basename "$deb") passes lintian, appstreamcli and desktop-file-validate"
