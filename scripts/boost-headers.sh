#!/bin/sh
# Boost's headers for a cross build. Its compiler does not search
# /usr/include, and must not; Boost is header-only, so a folder holding just
# the host's boost/ serves every target. Makes that folder in BUILD_DIR and
# prints its full path, for -DBoost_INCLUDE_DIR (with -DBoost_NO_BOOST_CMAKE=ON,
# since the host's CMake files for Boost name the host's libraries).
# Usage: scripts/boost-headers.sh BUILD_DIR
set -eu
folder=$(realpath -m "$1/boost-headers")
mkdir -p "$folder"
ln -sfn /usr/include/boost "$folder/boost"
echo "$folder"
