#!/bin/sh
# Runs every test program of a build in one process, its tests shuffled and
# repeated three times, so a test that leans on another's leftovers fails
# (ctest starts a process per test and hides that). The seed is printed, and
# a failure prints the command that repeats it. SEED=N picks the seed
# (1-99999). The end-to-end program, the slow one, runs in JOBS shards side
# by side; the shards together hold every test once.
set -eu

if [ "${1:-}" = --one ]; then
    # One run: BUILD_DIR PROGRAM SHARD SHARDS SEED LOG
    build=$2 name=$3 index=$4 total=$5 seed=$6 log=$7
    run=$name
    [ "$total" -gt 1 ] && run="$name (shard $((index + 1)) of $total)"
    if GTEST_SHARD_INDEX=$index GTEST_TOTAL_SHARDS=$total "$build/tests/$name" \
        --gtest_shuffle --gtest_repeat=3 --gtest_random_seed="$seed" >"$log" 2>&1; then
        echo "   $run: passed"
        exit 0
    fi
    # One write, so runs failing side by side do not interleave.
    printf '%s\n   %s: FAILED; repeat with\n   %s\n' \
        "$(grep -E '^\[  FAILED  \] [A-Za-z]|: Failure$' "$log" | sort -u)" "$run" \
        "GTEST_SHARD_INDEX=$index GTEST_TOTAL_SHARDS=$total $build/tests/$name --gtest_shuffle --gtest_repeat=3 --gtest_random_seed=$seed"
    exit 1
fi

build=$(cd "${1:?usage: tools/shuffled-tests.sh BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-4}
seed=${SEED:-$(awk 'BEGIN { srand(); print int(rand() * 99999) + 1 }')}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== every test program shuffled and repeated 3 times, seed $seed"
for program in "$build"/tests/*_tests; do
    name=$(basename "$program")
    shards=1
    [ "$name" = e2e_tests ] && shards=$jobs
    shard=0
    while [ "$shard" -lt "$shards" ]; do
        echo "$name $shard $shards"
        shard=$((shard + 1))
    done
done | {
    status=0
    # shellcheck disable=SC2016
    xargs -P "$jobs" -L 1 sh -c '"$0" --one "$1" "$4" "$5" "$6" "$2" "$3/$4.$5.log"' \
        "$0" "$build" "$seed" "$logs" || status=1
    exit $status
}
echo "== shuffled runs passed, seed $seed"
