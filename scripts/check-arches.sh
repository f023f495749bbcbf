#!/usr/bin/env bash
# Builds the Qt-free part (data/, model/, clock/) and its tests for other CPUs
# with Debian's cross compilers and runs the tests under qemu-user, plus an
# amd64 build whose long double is double, a 64-bit Windows build with
# MinGW-w64 run under Wine, and a WebAssembly build with Debian's emscripten
# run under node. Each target in build-arch-<name>; a table of
# results and times at the end.
# Usage: scripts/check-arches.sh [name...]   (default: every target)
set -uo pipefail
cd "$(dirname "$0")/.."

# name, GNU triplet, emulator (a qemu-user program, "wine", or "-" to run
# natively), extra compiler flags
targets=(
    "arm64   aarch64-linux-gnu     qemu-aarch64"
    "armhf   arm-linux-gnueabihf   qemu-arm"
    "armel   arm-linux-gnueabi     qemu-arm"
    "i386    i686-linux-gnu        qemu-i386"
    "ppc64el powerpc64le-linux-gnu qemu-ppc64le"
    "s390x   s390x-linux-gnu       qemu-s390x"
    "riscv64 riscv64-linux-gnu     qemu-riscv64"
    "amd64-long-double-64 x86_64-linux-gnu - -mlong-double-64"
    "windows x86_64-w64-mingw32 wine"
    "web     wasm32-unknown-emscripten node"
)
wanted=("$@")

selected=()
packages=(g++ make cmake ninja-build libgtest-dev libboost-dev locales qemu-user)
for t in "${targets[@]}"; do
    read -r name triplet _ <<<"$t"
    if [[ ${#wanted[@]} -gt 0 && ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
    selected+=("$t")
    case $triplet in
        x86_64-linux-gnu) ;;
        x86_64-w64-mingw32) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
        wasm32-unknown-emscripten) packages+=(emscripten) ;;
        *) packages+=("g++-$triplet") ;;
    esac
done
[[ ${#selected[@]} -gt 0 ]] || { echo "check-arches: no such target: ${wanted[*]}" >&2; exit 1; }
scripts/install-deps.sh "make check-arches" "${packages[@]}" || { echo "check-arches: installing Debian packages failed" >&2; exit 1; }

summary=()
failed=0
# emscripten's linker needs acorn, which Debian keeps here; a node from
# elsewhere does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
for t in "${selected[@]}"; do
    read -r name triplet emulator flags <<<"$t"
    dir=build-arch-$name
    log=$dir/check.log
    mkdir -p "$dir"
    boost=$(scripts/boost-headers.sh "$dir") || exit 1
    # Optimised as a release is, without the debug info that only slows the build.
    config=(-DORVANE_BUILD_UI=OFF -DORVANE_BUILD_TESTS=ON -DORVANE_GTEST_FROM_SOURCE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2
            -DBoost_NO_BOOST_CMAKE=ON "-DBoost_INCLUDE_DIR=$boost")
    if [[ $emulator == - ]]; then
        config+=(-DCMAKE_CXX_COMPILER=g++ "-DCMAKE_CXX_FLAGS=${flags:-}")
    elif [[ $emulator == node ]]; then
        # Debian's emscripten, as the browser build uses it; its CMake file
        # runs each test under node. Memory grows as the tests need it, and
        # GoogleTest goes without threads, as the program does in a page.
        # emscripten 3.1.6's loader takes node's fetch, when there is one, for
        # reading the .wasm from a path, which fetch cannot.
        config+=(-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
                 "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch"
                 -Dgtest_disable_pthreads=ON "-DCMAKE_EXE_LINKER_FLAGS=-sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1")
    elif [[ $emulator == wine ]]; then
        # The program's own toolchain (x86_64-w64-mingw32-g++-posix); linked
        # statically, so the tests need no MinGW DLLs beside them. Wine runs
        # with a prefix of its own in the build folder.
        config+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_EXE_LINKER_FLAGS=-static
                 "-DCMAKE_CROSSCOMPILING_EMULATOR=$PWD/scripts/wine-run.sh;$PWD/$dir/wine")
    else
        config+=(-DCMAKE_SYSTEM_NAME=Linux "-DCMAKE_SYSTEM_PROCESSOR=${triplet%%-*}"
                 "-DCMAKE_CXX_COMPILER=$triplet-g++" "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator;-L;/usr/$triplet")
    fi
    started=$(date +%s)
    echo "check-arches: $name"
    result=failed
    if cmake -S . -B "$dir" -G Ninja "${config[@]}" >"$log" 2>&1 &&
        cmake --build "$dir" -j2 >>"$log" 2>&1 &&
        (cd "$dir" && ctest -j2 --no-tests=error --output-on-failure >>check.log 2>&1); then
        result=passed
    else
        failed=1
        tail -n 30 "$log" >&2
    fi
    tests=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 tests, \1 failed/p' "$log" | tail -n1)
    summary+=("| $name | $triplet | $result | ${tests:-not run} | $(( $(date +%s) - started )) s |")
done

echo
echo "| Target | Triplet | Result | Tests | Time |"
echo "|---|---|---|---|---:|"
printf '%s\n' "${summary[@]}"
exit $failed
