#!/bin/sh
# make bench needs more than the build: Google Benchmark, valgrind, strace, GNU time
# and Python 3. Names what is missing and how to install it.
set -eu

missing=""
need_command() {
    command -v "$1" >/dev/null 2>&1 || missing="$missing $2"
}

need_command cmake cmake
need_command g++ g++
need_command make make
need_command python3 python3
need_command valgrind valgrind
need_command strace strace
need_command lscpu util-linux
[ -x /usr/bin/time ] || missing="$missing time"
[ -f /usr/include/benchmark/benchmark.h ] || missing="$missing libbenchmark-dev"

[ -z "$missing" ] && exit 0

echo "make bench needs:$missing" >&2
echo "Install them with: sudo apt-get install$missing" >&2
exit 1
