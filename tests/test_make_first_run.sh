#!/usr/bin/env bash
# make's first run where packages are missing and cannot be installed: a user
# who is not root and has no sudo. Every target a user types ends with
# install-deps' own three lines (what is missing, the command to install it as
# root, the make command to run again) and at most make's error line, which
# names the very target typed. Runs make on a copy of the Makefile and
# scripts/, as the user nobody when started as root, with a PATH that holds no
# sudo, and with each target's package list naming a package that does not
# exist, so that nothing is installed or fetched.
# Usage: test_make_first_run.sh SOURCE_FOLDER
set -u
source=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/tree" "$work/bin" "$work/home"
cp "$source/Makefile" "$work/tree/" && cp -r "$source/scripts" "$work/tree/" || exit 1
# The commands the Makefile and install-deps.sh run before they install.
for tool in bash sh make dpkg-query id; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool" || exit 1
done
as_user=()
[[ $(id -u) -ne 0 ]] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

missing=orvane-test-no-such-package
lists=()
for list in RUN TEST BENCH FUZZ SCREENSHOT PACKAGE CHECK_PACKAGE WINDOWS CHECK_WINDOWS SCREENSHOT_WINDOWS WEB \
    CHECK_WEB; do
    lists+=("${list}_PACKAGES=$missing")
done

# What the user types after make, and the target make's error line may name:
# make's own name for its default goal when none is typed.
cases=(
    "run run" "test test" "build build" "all all" " all" "package package" "check-package check-package"
    "screenshot screenshot" "check-sanitize check-sanitize" "fuzz fuzz" "bench bench" "windows windows"
    "check-windows check-windows" "screenshot-windows screenshot-windows" "web web" "serve-web serve-web"
    "check-web check-web"
)
failed=0
for c in "${cases[@]}"; do
    typed=${c% *} named=${c##* }
    output=$(cd "$work/tree" && "${as_user[@]}" /usr/bin/env -i PATH="$work/bin" HOME="$work/home" LANG=C.UTF-8 \
        make $typed "${lists[@]}" 2>&1 </dev/null)
    status=$?
    mapfile -t lines <<<"$output"
    problems=()
    [[ $status -ne 0 ]] || problems+=("make ended with status 0")
    [[ ${lines[0]:-} == "install-deps: these Debian packages are missing: "*"$missing"* ]] ||
        problems+=("line 1 does not name the missing package")
    [[ ${lines[1]:-} == "install-deps: install them as root with:  su -c 'apt-get update && apt-get install"*"$missing"*"'" ]] ||
        problems+=("line 2 does not give the command to run as root")
    again="make${typed:+ $typed}"
    [[ ${lines[2]:-} == "install-deps: then run again:  $again" ]] || problems+=("line 3 does not say: $again")
    if ((${#lines[@]} > 4)); then
        problems+=("more than install-deps' three lines and make's error line")
    elif ((${#lines[@]} == 4)) &&
        ! [[ ${lines[3]} =~ ^make:\ \*\*\*\ \[Makefile:[0-9]+:\ $named\]\ Error\ 1$ ]]; then
        problems+=("line 4 is not make's error line naming $named")
    fi
    if ((${#problems[@]})); then
        failed=1
        printf 'make %s (status %s): %s; it printed:\n%s\n\n' "$typed" "$status" "$(IFS=';'; echo "${problems[*]}")" \
            "$output"
    fi
done
exit $failed
