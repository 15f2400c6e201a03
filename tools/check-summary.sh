#!/bin/sh
# The one line `make check` ends with, once every step passed: the count of
# tests ctest ran in the build and in the sanitized build (from the logs
# ctest wrote there), the installed library and lintian.
#
#   tools/check-summary.sh BUILD_DIR SANITIZED_BUILD_DIR
set -eu

# "100% tests passed, 0 tests failed out of 846": the 846.
count()
{
    sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$1/ctest.log" | tail -n 1
}

tests=$(count "${1:?usage: tools/check-summary.sh BUILD_DIR SANITIZED_BUILD_DIR}")
sanitized=$(count "${2:?usage: tools/check-summary.sh BUILD_DIR SANITIZED_BUILD_DIR}")
if [ -z "$tests" ] || [ -z "$sanitized" ]; then
    echo "make check: no passing ctest run in $1/ctest.log or $2/ctest.log" >&2
    exit 1
fi
echo "make check passed: $tests tests, $sanitized sanitized tests, the installed library, lintian clean"
