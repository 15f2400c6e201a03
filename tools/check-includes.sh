#!/bin/sh
# Every include of the library ("kestrel/<folder>/<file>.h", or <...>) names
# a file at that path from the repository's root, so a reader or a tool
# follows it without configuring a build first. The fixtures of the tests
# are trees of their own.
set -eu
cd "$(dirname "$0")/.."
status=0
for file in $(git ls-files '*.cpp' '*.h' ':!tests/fixtures'); do
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\(kestrel/[^>"]*\)[>"].*|\1|p' "$file" |
        while read -r header; do
            [ -f "$header" ] || { echo "$file: $header names no file in the tree"; exit 1; }
        done || status=1
done
exit $status
