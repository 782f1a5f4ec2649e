#!/bin/sh
# Fails when a source file includes a header of a folder above its own.
#
#   scripts/check_layers.sh [root]     root defaults to the source tree
#
# The folders from the bottom up; each may include its own headers and
# those of the folders below it. appcore is app/state.* and app/colours.*
# (everything draws with them); the rest of app/ is the top.
LAYERS="platform appcore ui drives scan report shell browse app"
# tests/<folder>/ counts as <folder>. The test files outside such a folder,
# and the lowest folder whose tests may use them (first match wins):
# test_support.cpp is linked into every test program, test_platform too,
# and the end-to-end tests drive the real binary with platform alone.
TEST_LAYERS="tests/support/screen_log.h=appcore tests/support/=platform tests/e2e/=platform"
set -eu

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

dirs=""
for d in platform app ui drives scan report shell browse tests; do
    [ -d "$d" ] && dirs="$dirs $d"
done
[ -n "$dirs" ] || { echo "check_layers: no program folders under $root" >&2; exit 2; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
# shellcheck disable=SC2086  # the folder names are plain words
find $dirs -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort >"$list"

LC_ALL=C awk -v layers="$LAYERS" -v testlayers="$TEST_LAYERS" -v list="$list" '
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
function layer(p,    first, rest, i) {
    if (p ~ /^app\/(state|colours)\.(h|cpp)$/) return "appcore"
    if (p ~ /^tests\//) {
        for (i = 1; i <= ntest; i++) {
            if (index(p, testpath[i]) == 1) return testlayer[i]
        }
        rest = substr(p, 7)
        first = substr(rest, 1, index(rest, "/") - 1)
        return (first in rank) && first != "appcore" ? first : ""
    }
    first = substr(p, 1, index(p, "/") - 1)
    return (first in rank) && first != "appcore" ? first : ""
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
    bad = 0
    nfiles = 0
    while ((getline f < list) > 0) { exists[f] = 1; files[++nfiles] = f }
    close(list)
    for (i = 1; i <= nfiles; i++) check(files[i])
    if (bad > 0) {
        printf "Layering: %d include%s above %s folder; the order from the bottom is %s\n",
            bad, bad == 1 ? " goes" : "s go", bad == 1 ? "its" : "their", order
        exit 1
    }
    exit 0
}
function check(file,    own, no, line, text, quoted, inc, end, target) {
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
        target = layer(resolve(inc, file, quoted))
        if (target == "" || rank[target] <= rank[own]) continue
        printf "%s:%d: %s includes \"%s\", which is %s, above %s\n    %s\n", file, no, own, inc, target, own, line
        bad++
    }
    close(file)
}
'
