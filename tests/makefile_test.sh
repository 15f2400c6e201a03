#!/bin/sh
# The Makefile's promises to whoever types make, on a build folder of the tree:
#
#   tests/makefile_test.sh quiet|install|summary SOURCE_DIR BUILD_DIR
#
# quiet:   `make build` prints no "Entering directory" line of the makefiles
#          cmake writes, which it runs under it;
# install: `make install` builds the installed files alone, none of the tests;
# summary: `make check` ends with one line of what passed, and fails when a
#          ctest log holds no passing run.
set -eu
case_name=${1:?usage: tests/makefile_test.sh quiet|install|summary SOURCE_DIR BUILD_DIR}
source_dir=$2
build=$3
# As typed at a shell in the tree, not as run from inside make check.
unset MAKEFLAGS MFLAGS MAKELEVEL
cd "$source_dir"

fail()
{
    echo "FAILED: $*" >&2
    exit 1
}

case $case_name in
quiet)
    out=$(make build BUILD="$build" JOBS=2 2>&1)
    if echo "$out" | grep 'Entering directory\|Leaving directory'; then
        fail "make build printed the directories of the makefiles under it"
    fi
    ;;
install)
    build_line=$(make -n install BUILD="$build" | grep -- '--build' || true)
    echo "$build_line" | grep -q -- '--target kestrel_installed' ||
        fail "make install builds more than it installs: $build_line"
    # Everything that target would build, were nothing built yet.
    if cmake --build "$build" --target kestrel_installed -- -n -B | grep 'tests/'; then
        fail "make install builds tests"
    fi
    ;;
summary)
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    mkdir "$logs/build" "$logs/asan"
    echo "100% tests passed, 0 tests failed out of 846" >"$logs/build/ctest.log"
    echo "100% tests passed, 0 tests failed out of 845" >"$logs/asan/ctest.log"
    line=$("$source_dir/tools/check-summary.sh" "$logs/build" "$logs/asan")
    expected="make check passed: 846 tests, 845 sanitized tests, the installed library, lintian clean"
    [ "$line" = "$expected" ] || fail "the summary is '$line'"
    echo "99% tests passed, 1 tests failed out of 845" >"$logs/asan/ctest.log"
    if "$source_dir/tools/check-summary.sh" "$logs/build" "$logs/asan" 2>/dev/null; then
        fail "a failed ctest run gave a summary"
    fi
    make -n check BUILD="$build" | tail -n 1 | grep -q 'check-summary.sh' ||
        fail "make check does not end with the summary"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
