#!/bin/sh
# Runs every fuzz target of a KESTREL_FUZZ build for a while: FUZZ_SECONDS
# each (default 60), in FUZZ_JOBS processes at once (default 1). New inputs
# a target finds go to BUILD/tests/fuzz/found/<target>; a crash leaves its
# input as BUILD/tests/fuzz/<target>-crash-* and fails the run. A crash to
# keep as a regression goes into tests/fuzz/corpus/<target>/ once fixed.
set -eu

build=$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR}" && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir="$build/tests/fuzz"

parallel=""
[ "$jobs" -gt 1 ] && parallel="-fork=$jobs"

status=0
for seeds in "$source_dir"/tests/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    mkdir -p "$fuzz_dir/found/$name"
    echo "== fuzz_$name: $seconds s, $jobs process(es)"
    # shellcheck disable=SC2086
    "$fuzz_dir/fuzz_$name" $parallel -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$fuzz_dir/$name-" \
        "$fuzz_dir/found/$name" "$seeds" || status=1
done
exit $status
