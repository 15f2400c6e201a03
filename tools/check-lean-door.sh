#!/bin/sh
# A door as it ships: linked without libm and without libstdc++'s streams,
# locales or filesystem code (they triple a door's binary and memory), so a
# library change that pulls one in fails here, not in a benchmark.
# Usage: tools/check-lean-door.sh DOOR...
set -eu

status=0
for door in "$@"; do
    if readelf -d "$door" | grep -q 'NEEDED.*libm\.so'; then
        echo "$door: needs libm" >&2
        status=1
    fi
    # Names of the code, not of any string: the demangled symbols.
    pulled=$(nm -C "$door" | grep -E 'std::(locale|basic_[io]?stream|basic_filebuf|filesystem::)' | head -3 || true)
    if [ -n "$pulled" ]; then
        echo "$door: holds libstdc++'s streams, locales or filesystem code, such as:" >&2
        echo "$pulled" >&2
        status=1
    fi
done
exit $status
