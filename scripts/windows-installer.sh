#!/usr/bin/env bash
# The Windows installer of the files in STAGE, with makensis (Debian package
# nsis) from packaging/windows/orvane.nsi. The lists of files it installs and
# removes are written here from STAGE, so the two cannot drift apart.
# Usage: scripts/windows-installer.sh STAGE VERSION ICON OUTPUT.exe
set -euo pipefail
stage=$(realpath "$1")
version=$2
icon=$(realpath "$3")
output=$(realpath -m "$4")
mkdir -p "$(dirname "$output")"
root=$(realpath "$(dirname "$0")/..")
nsi=$root/packaging/windows/orvane.nsi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Windows' paths below the installation folder: backslashes.
windows_path() { local path=${1#"$stage"}; path=${path#/}; printf '%s' "${path//\//\\}"; }
{
    echo '!macro OrvaneInstallFiles'
    while IFS= read -r folder; do
        relative=$(windows_path "$folder")
        echo "    SetOutPath \"\$INSTDIR${relative:+\\$relative}\""
        find "$folder" -maxdepth 1 -type f | LC_ALL=C sort | while IFS= read -r file; do
            echo "    File \"$file\""
        done
    done < <(find "$stage" -type d | LC_ALL=C sort)
    echo '!macroend'
    echo '!macro OrvaneRemoveFiles'
    # Files before their folders, the deepest folders first.
    find "$stage" -type f | LC_ALL=C sort | while IFS= read -r file; do
        echo "    Delete \"\$INSTDIR\\$(windows_path "$file")\""
    done
    find "$stage" -mindepth 1 -type d | LC_ALL=C sort -r | while IFS= read -r folder; do
        echo "    RMDir \"\$INSTDIR\\$(windows_path "$folder")\""
    done
    echo '!macroend'
} >"$work/files.nsh"
# The dial on the welcome and finish pages, rendered from the icon's SVG at the
# size of their picture, 164 x 314 pixels at 100 %, at each scale Windows
# offers, so that none is stretched: white, as the pages are, with the dial in
# its upper part. As 24-bit BMP, which NSIS takes.
for scale in 100 150 200; do
    width=$((164 * scale / 100)) height=$((314 * scale / 100)) dial=$((136 * scale / 100))
    rsvg-convert -w "$dial" -h "$dial" -o "$work/dial-$scale.png" "$root/ui/desktop/org.orvane.orvane.svg"
    convert -size "${width}x$height" xc:white "$work/dial-$scale.png" -geometry "+$(((width - dial) / 2))+$((48 * scale / 100))" \
        -composite -type TrueColor "BMP3:$work/wizard-$scale.bmp"
    # NSIS keeps each file's date: that of the files they come with.
    touch -r "$stage/orvane.exe" "$work/wizard-$scale.bmp"
done
# The size Windows lists, in KiB as it expects, counted as NTFS stores the
# files: each rounded up to a 4 KiB cluster.
size_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ kb += int(($1 + 4095) / 4096) * 4 } END { print kb }')

makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" "-DFILES=$work/files.nsh" \
    "-DSIZE_KB=$size_kb" "-DICON=$icon" "-DWIZARD=$work" "-DOUTFILE=$output" "$nsi" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log" >&2; echo "windows-installer: makensis failed" >&2; exit 1; }
