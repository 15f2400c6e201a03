#!/bin/sh
# The library as a door author outside the tree gets it: installed into a
# scratch prefix; the example doors (examples/hello_door.cpp,
# examples/oneliners.cpp, examples/bulletins.cpp) and a door with folders and function names of its
# own like the library's (tests/installed/own_headers) built against it with
# pkg-config and with find_package(Kestrel); each example build run end to
# end by its door tests, the other door run on the sample node; door.h
# under C++17 stopping with its one message; a door calling one of the
# library's internal names (tests/installed/misuse) failing to build, and so
# each door_printf whose format string is wrong.
#
#   tools/check-installed-library.sh BUILD_DIR
set -eu
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
examples=$source_dir/examples
own_headers=$source_dir/tests/installed/own_headers

# Installed in one place and used from another: nothing may hold the prefix.
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$prefix"

pc_dir=$(dirname "$(find "$prefix" -name kestrel.pc)")
cflags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags kestrel)
libs=$(PKG_CONFIG_PATH=$pc_dir pkg-config --libs kestrel)
mkdir -p "$scratch/pkg-config"
# shellcheck disable=SC2086
for door in hello_door oneliners bulletins; do
    g++ -std=c++20 -Wall -Wextra -Werror "$examples/$door.cpp" $cflags $libs \
        -o "$scratch/pkg-config/$door"
done
# The door's own folders come after the library's flags, so a library folder
# on the path would be found first.
# shellcheck disable=SC2086
g++ -std=c++20 -Wall -Wextra -Werror $cflags -I"$own_headers" "$own_headers/door.cpp" \
    "$own_headers/own.cpp" $libs -o "$scratch/pkg-config/own_headers_door"

cmake -S "$source_dir/tests/installed" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXAMPLES="$examples" >/dev/null
cmake --build "$scratch/cmake" >/dev/null

# An older standard: the first error is door.h's, naming C++20.
# shellcheck disable=SC2086
if echo '#include <kestrel/door.h>' | g++ -std=c++17 -fsyntax-only -x c++ - $cflags \
    2>"$scratch/c++17.txt"; then
    echo "door.h compiled under C++17" >&2
    exit 1
fi
if ! grep -m1 'error' "$scratch/c++17.txt" | grep -q 'needs C++20'; then
    echo "door.h under C++17 did not stop with its message:" >&2
    cat "$scratch/c++17.txt" >&2
    exit 1
fi

# The headers are files of their own, not links into the tree they came from.
if find "$prefix/include" -type l | grep -q .; then
    echo "installed headers that are links:" >&2
    find "$prefix/include" -type l >&2
    exit 1
fi
# Only the public headers are installed, and none of them declares the
# library's plumbing: a door that calls it does not compile, for that name.
if find "$prefix/include" -path '*/internal/*' | grep -q .; then
    echo "internal headers were installed:" >&2
    find "$prefix/include" -path '*/internal/*' >&2
    exit 1
fi
grep -v '^#' "$source_dir/tests/installed/misuse/internal_names.txt" | while read -r call; do
    name=${call%%(*}
    printf '#include <kestrel/door.h>\nusing namespace kestrel;\nint main() { %s; }\n' "$call" \
        >"$scratch/misuse.cpp"
    # shellcheck disable=SC2086
    if LC_ALL=C g++ -std=c++20 -fsyntax-only $cflags "$scratch/misuse.cpp" 2>"$scratch/misuse.txt"; then
        echo "a door calling $call compiled against the installed library" >&2
        exit 1
    fi
    if ! grep -q "'$name' was not declared" "$scratch/misuse.txt"; then
        echo "a door calling $call failed, but not for want of $name:" >&2
        cat "$scratch/misuse.txt" >&2
        exit 1
    fi
done

# door_printf checks its format string as the door compiles: a colour its
# markup does not know, a backquote left open, a format field that does not
# fit its argument and an argument missing each stop the build.
for call in 'door_printf("`bright pink`x")' 'door_printf("`yellow x")' \
    'door_printf("{:d}", "text")' 'door_printf("{} {}", 1)'; do
    printf '#include <kestrel/door.h>\nusing namespace kestrel;\nint main() { %s; }\n' "$call" \
        >"$scratch/format.cpp"
    # shellcheck disable=SC2086
    if g++ -std=c++20 -fsyntax-only $cflags "$scratch/format.cpp" 2>"$scratch/format.txt"; then
        echo "a door calling $call compiled against the installed library" >&2
        exit 1
    fi
done

for build_kind in pkg-config cmake; do
    doors=$scratch/$build_kind
    echo "Running the door tests on the doors built with $build_kind"
    # The installed kestrel-run runs them too.
    KESTREL_HELLO_DOOR=$doors/hello_door KESTREL_ONELINERS_DOOR=$doors/oneliners \
        KESTREL_BULLETINS_DOOR=$doors/bulletins KESTREL_RUN=$prefix/bin/kestrel-run \
        "$build/tests/e2e_tests" --gtest_brief=1 \
        --gtest_filter='HelloDoor*:*Oneliners*:*KestrelRun*HelloDoor*:*Bulletins*'
    # The installed suite, as a door author runs it.
    PATH=$doors:$PATH "$prefix/bin/kestrel-run" --suite "$(find "$prefix" -type d -path '*/examples/suite')"
    node=$scratch/node-$build_kind
    cp -R "$examples/node" "$node"
    (cd "$node" && KESTREL_CONSOLE=none KESTREL_SCREEN_DUMP=screen.txt \
        "$doors/own_headers_door" CHAIN.TXT </dev/null >/dev/null)
    grep -q "The door's own files.h, port 2" "$node/screen.txt"
done
