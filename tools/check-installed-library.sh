#!/bin/sh
# The library as a door author outside the tree gets it: installed into a
# scratch prefix, examples/hello_door.cpp built against it with pkg-config and
# with find_package(Kestrel), and each build run end to end by the door tests.
#
#   tools/check-installed-library.sh BUILD_DIR
set -eu
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

# Installed in one place and used from another: nothing may hold the prefix.
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$prefix"

pc_dir=$(dirname "$(find "$prefix" -name kestrel.pc)")
mkdir -p "$scratch/pkg-config"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$source_dir/examples/hello_door.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kestrel) \
    -o "$scratch/pkg-config/hello_door"

cmake -S "$source_dir/tests/installed" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DDOOR_SOURCE="$source_dir/examples/hello_door.cpp" >/dev/null
cmake --build "$scratch/cmake" >/dev/null

for door in "$scratch/pkg-config/hello_door" "$scratch/cmake/hello_door"; do
    echo "Running the door tests on $door"
    KESTREL_HELLO_DOOR=$door "$build/tests/e2e_tests" --gtest_brief=1 --gtest_filter='HelloDoor*'
done
