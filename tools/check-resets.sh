#!/bin/sh
# The one reset of the library (library_reset) reaches every module that
# keeps state: each source under kestrel/ that holds a module's state struct
# at file scope (a ...State, or the DoorContext) defines its own NAME_reset(),
# and library_reset.cpp calls it. A module added without its reset, or a
# reset left out of the list, fails here with its file named.
#
#   tools/check-resets.sh [SOURCE_DIR]
set -eu
root=${1:-$(dirname "$0")/..}
list=$root/kestrel/doormdm/library_reset.cpp
failed=0
for file in $(grep -rlE '^[A-Z][A-Za-z]*(State|Context) [a-z_]+( = [^;]*|\{\})?;$' \
    --include='*.cpp' "$root/kestrel"); do
    reset=$(sed -n 's/^void \([a-z_]*_reset\)()$/\1/p' "$file")
    if [ -z "$reset" ]; then
        echo "$file keeps state but defines no NAME_reset()" >&2
        failed=1
    elif ! grep -q "^    $reset();$" "$list"; then
        echo "library_reset does not call $reset() of $file" >&2
        failed=1
    fi
done
exit $failed
