#!/bin/sh
# Runs the door on a scratch copy of examples/node, so the run writes its
# files (STATDAT.NET, DEBUG.MUL) there and not into the repository. As WWIV
# does for node 1, WWIV_INSTANCE is 1, so the page shows its node.
set -eu

kestrel=$(realpath "$1")
here=$(dirname "$0")
node=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-demo-XXXXXX")
trap 'rm -rf "$node"' EXIT INT TERM

cp -R "$here/../examples/node/." "$node/"
cd "$node"
WWIV_INSTANCE=1 "$kestrel" CHAIN.TXT
