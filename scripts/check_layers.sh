#!/bin/sh
# Fails when a source file includes a header of a layer above its own, a
# header kept for platform/ alone from outside it, or when includes run in
# a circle.
#
#   scripts/check_layers.sh [root]     root defaults to the source tree
#
# The layers from the bottom up; each may include its own headers and those
# of the layers below it. platform/ is four floors: host (Linux itself:
# descriptors, directory reading, mounts, the code page, the exit chain),
# console (the screen and keys), dosfs (the DOS file services, the tree
# walk), process (EXEC, memory, handles, printers).
LAYERS="platform/host platform/console platform/dosfs platform/process state ui drives scan report shell browse app"
# Headers that only platform/ itself (and the tests) may include: the
# services' insides, which the program above reaches through the DOS calls.
PLATFORM_ONLY="platform/host/dirrecords.h platform/host/hashranges.h platform/host/hostdir.h
platform/host/hostfd.h platform/host/hostmount.h platform/host/leaveprocess.h platform/host/statjobs.h
platform/dosfs/currentdir.h platform/dosfs/dirnodes.h platform/dosfs/dospath.h
platform/dosfs/dosstate.h platform/dosfs/drivemapstate.h platform/dosfs/entrytarget.h
platform/dosfs/namedentry.h platform/dosfs/nametables.h platform/dosfs/openbeneath.h
platform/dosfs/parkedtables.h
platform/dosfs/readahead.h platform/dosfs/recentlistings.h platform/dosfs/statedata.h
platform/dosfs/treeread.h
platform/process/heapstate.h"
# tests/<folder>/ counts as <folder>, tests/platform/ as platform's top
# floor. The test files outside such a folder, and the lowest layer whose
# tests may use them (first match wins): test_support.cpp is linked into
# every test program, and the end-to-end tests drive the real binary with
# platform alone.
TEST_LAYERS="tests/support/screen_log.h=state tests/support/=platform/process tests/e2e/=platform/process tests/platform/=platform/process"
set -eu

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

dirs=""
for d in platform state app ui drives scan report shell browse tests; do
    [ -d "$d" ] && dirs="$dirs $d"
done
[ -n "$dirs" ] || { echo "check_layers: no program folders under $root" >&2; exit 2; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
# shellcheck disable=SC2086  # the folder names are plain words
find $dirs -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort >"$list"

LC_ALL=C awk -v layers="$LAYERS" -v testlayers="$TEST_LAYERS" -v platformonly="$PLATFORM_ONLY" -v list="$list" '
function normal(p,    n, i, parts, out, k) {
    n = split(p, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
        out[++k] = parts[i]
    }
    p = ""
    for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
    return p
}
# The layer of a program path: its folder, or platform/<floor>.
function folder_layer(p,    first, rest, second) {
    first = substr(p, 1, index(p, "/") - 1)
    if (first == "platform") {
        rest = substr(p, 10)
        second = substr(rest, 1, index(rest, "/") - 1)
        return ("platform/" second) in rank ? "platform/" second : ""
    }
    return first in rank ? first : ""
}
function layer(p,    i, rest) {
    if (p ~ /^tests\//) {
        for (i = 1; i <= ntest; i++) {
            if (index(p, testpath[i]) == 1) return testlayer[i]
        }
        rest = substr(p, 7)
        return folder_layer(rest) != "" && rest !~ /^platform\// ? folder_layer(rest) : ""
    }
    return folder_layer(p)
}
# The file an include names, searched as the compiler does: the folder of
# the including file (quoted includes only), then tests/ for test files,
# then the root. A header that is nowhere still counts by its first folder.
function resolve(inc, file, quoted,    dir, c) {
    dir = file
    sub(/\/[^\/]*$/, "", dir)
    if (quoted) { c = normal(dir "/" inc); if (c in exists) return c }
    if (file ~ /^tests\//) { c = normal("tests/" inc); if (c in exists) return c }
    return normal(inc)
}
# A header and the file of its name are one piece: x.h and x.cpp.
function piece(p) {
    sub(/\.(h|cpp)$/, "", p)
    return p
}
BEGIN {
    n = split(layers, names, " ")
    for (i = 1; i <= n; i++) rank[names[i]] = i
    order = names[1]
    for (i = 2; i <= n; i++) order = order " < " names[i]
    ntest = split(testlayers, pairs, " ")
    for (i = 1; i <= ntest; i++) {
        split(pairs[i], kv, "=")
        testpath[i] = kv[1]
        testlayer[i] = kv[2]
    }
    np = split(platformonly, only, /[ \n]+/)
    for (i = 1; i <= np; i++) if (only[i] != "") inside[only[i]] = 1
    bad = 0
    nfiles = 0
    while ((getline f < list) > 0) { exists[f] = 1; files[++nfiles] = f }
    close(list)
    for (h in inside) {
        if (!(h in exists)) {
            printf "check_layers: %s is kept for platform/ but does not exist\n", h
            bad++
        }
    }
    for (i = 1; i <= nfiles; i++) check(files[i])
    if (bad > 0) {
        printf "Layering: %d include%s break%s the layers; the order from the bottom is %s\n",
            bad, bad == 1 ? "" : "s", bad == 1 ? "s" : "", order
        exit 1
    }
    circles()
    if (bad > 0) {
        printf "Layering: %d include circle%s\n", bad, bad == 1 ? "" : "s"
        exit 1
    }
    exit 0
}
function check(file,    own, no, line, text, quoted, inc, end, target, resolved, from, to) {
    own = layer(file)
    if (own == "") return
    no = 0
    while ((getline line < file) > 0) {
        no++
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        text = line
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
        quoted = substr(text, 1, 1) == "\""
        inc = substr(text, 2)
        end = index(inc, quoted ? "\"" : ">")
        if (end == 0) continue
        inc = substr(inc, 1, end - 1)
        resolved = resolve(inc, file, quoted)
        target = layer(resolved)
        if (resolved in exists) {
            from = piece(file)
            to = piece(resolved)
            if (from != to && !((from, to) in edge)) {
                edge[from, to] = file ":" no
                out[from] = out[from] " " to
            }
        }
        if (resolved in inside && file !~ /^(platform|tests)\//) {
            printf "%s:%d: %s includes \"%s\", which is kept for platform/\n    %s\n", file, no, own, inc, line
            bad++
            continue
        }
        if (target == "" || rank[target] <= rank[own]) continue
        printf "%s:%d: %s includes \"%s\", which is %s, above %s\n    %s\n", file, no, own, inc, target, own, line
        bad++
    }
    close(file)
}
# Every circle of includes between pieces, each told once with the include
# that closes it: a depth-first walk, pieces on the path marked 1, done 2.
function circles(    p) {
    for (p in out) if (!(p in state)) visit(p, 0)
}
function visit(p, depth,    k, m, next_, to, j, text) {
    state[p] = 1
    path[depth] = p
    m = split(out[p], next_, " ")
    for (k = 1; k <= m; k++) {
        to = next_[k]
        if (to == "") continue
        if ((to in state) && state[to] == 1) {
            text = to
            for (j = depth; j >= 0 && path[j] != to; j--) ;
            for (j = j + 1; j <= depth; j++) text = text " -> " path[j]
            printf "%s: include circle: %s -> %s\n", edge[p, to], text, to
            bad++
        } else if (!(to in state)) {
            visit(to, depth + 1)
        }
    }
    state[p] = 2
}
'
