#!/bin/sh
# The include graph inside each layer's folder, and its loops.
#
#   tools/include-graph.sh [--check] [FOLDER...]
#
# A module is a header and its source (screen.h, screen.cpp); module A points
# to module B when a file of A includes "kestrel/<folder>/B.h" of its own
# folder. Includes between folders are the layers' business (cmake/layers.cmake).
# Prints each module with the modules it includes, then every loop: the
# modules that reach each other, and one shortest way round. The folders
# default to every folder the tree includes headers of. --check prints the
# loops alone and fails when there is one (the build runs it so).
set -eu

check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
cd "$(dirname "$0")/../kestrel"
if [ $# -eq 0 ]; then
    set -- $(git ls-files '*.cpp' '*.h' | xargs sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"kestrel/\([a-z_]*\)/.*|\1|p' | sort -u)
fi

# "folder module included-module" for each include inside a folder, and
# "folder module" for each module, so one that includes nothing is listed.
graph_lines()
{
    for folder in "$@"; do
        for file in "$folder"/*.cpp "$folder"/*.h; do
            [ -f "$file" ] || continue
            module=$(basename "$file" | sed 's/\.[^.]*$//')
            echo "$folder $module"
            sed -n "s|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"kestrel/$folder/\(.*\)\.h\".*|$folder $module \1|p" "$file"
        done
    done
}

graph_lines "$@" | sort -u | awk -v check="$check" '
function visit(v,    i, w) {
    index_of[v] = lowlink[v] = ++counter
    stack[++depth] = v
    on_stack[v] = 1
    for (i = 1; i <= degree[v]; i++) {
        w = edge[v, i]
        if (!(w in index_of)) {
            visit(w)
            if (lowlink[w] < lowlink[v]) lowlink[v] = lowlink[w]
        } else if (on_stack[w] && index_of[w] < lowlink[v])
            lowlink[v] = index_of[w]
    }
    if (lowlink[v] == index_of[v])
        close_component(v)
}
# The modules above v on the stack reach each other: a loop when more than one.
function close_component(v,    w, size) {
    size = 0
    do {
        w = stack[depth--]
        on_stack[w] = 0
        component[w] = v
        size++
    } while (w != v)
    if (size > 1)
        loop_root[++loops] = v
}
# The shortest way from start back to start inside its loop (breadth first).
function way_round(start,    head, tail, queue, came_from, v, w, i, way) {
    split("", came_from)
    head = tail = 1
    queue[1] = start
    while (head <= tail) {
        v = queue[head++]
        for (i = 1; i <= degree[v]; i++) {
            w = edge[v, i]
            if (component[w] != component[start]) continue
            if (w == start) {
                way = start
                for (; v != start; v = came_from[v]) way = v " -> " way
                return start " -> " way
            }
            if (!(w in came_from)) {
                came_from[w] = v
                queue[++tail] = w
            }
        }
    }
}
function print_graph(folder,    i, k, v, line) {
    print folder ":"
    for (i = 1; i <= count; i++) {
        v = node[i]
        line = "  " v
        if (degree[v]) line = line " ->"
        for (k = 1; k <= degree[v]; k++)
            line = line " " edge[v, k]
        gsub(folder "/", "", line)
        print line
    }
}
function print_loops(folder,    i, j, line, first, way) {
    if (loops && check == "true") print folder ":"
    for (i = 1; i <= loops; i++) {
        first = ""
        line = "  LOOP:"
        for (j = 1; j <= count; j++)
            if (component[node[j]] == loop_root[i]) {
                if (first == "") first = node[j]
                line = line " " node[j]
            }
        way = "        " way_round(first)
        gsub(folder "/", "", line)
        gsub(folder "/", "", way)
        print line
        print way
    }
    if (!loops && check != "true") print "  no loop"
}
function report(folder,    i) {
    if (folder == "") return
    for (i = 1; i <= count; i++)
        if (!(node[i] in index_of)) visit(node[i])
    if (check != "true") print_graph(folder)
    print_loops(folder)
    found += loops
    count = loops = 0
}
{
    if ($1 != folder) { report(folder); folder = $1 }
    v = $1 "/" $2
    if (!(v in seen)) { seen[v] = 1; node[++count] = v }
    if (NF == 3 && $3 != $2) edge[v, ++degree[v]] = $1 "/" $3
}
END {
    report(folder)
    if (check == "true" && found) {
        fflush()
        print "include loops inside a layer: " found " (tools/include-graph.sh lists them)" > "/dev/stderr"
        exit 1
    }
}'
