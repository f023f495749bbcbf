#!/usr/bin/env bash
# make check-windows: the Windows build proved under Wine. The Qt-free part's
# tests built with MinGW-w64 (as check-arches does for other CPUs), then the
# end-to-end tests against build-windows/orvane.exe and the installer's tests,
# each in an X server and a Wine prefix of their own, from a Linux test build
# in build-windows-check/.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/check-arches.sh windows || exit 1

exe=$PWD/build-windows/orvane.exe
[[ -f $exe ]] || { echo "check-windows: no $exe; make windows builds it" >&2; exit 1; }
cmake -S . -B build-windows-check -G Ninja -DORVANE_BUILD_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    "-DORVANE_WINDOWS_EXE=$exe" >/dev/null || { echo "check-windows: configuring the test build failed" >&2; exit 1; }
cmake --build build-windows-check --target test_end_to_end_windows test_installer test_windows_keyboard ||
    { echo "check-windows: building the end-to-end tests failed" >&2; exit 1; }
ctest --test-dir build-windows-check -L '^windows$' --no-tests=error --output-on-failure
