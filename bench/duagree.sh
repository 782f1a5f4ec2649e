#!/usr/bin/env bash
# Checks the report with --disk-usage against du on DIR (default /usr) and
# on the generated tree: every line whose directory the DOS path names as
# it is (names that are their own 8.3 name, in lower case on the host) must
# show du's Size Here (du -S) and & Below (du), each -B1 -x from one walk
# of the tree, as the report's own walk counts a file of several names
# once. Prints the mismatches and a count; exit code 1 on any.
#   bench/duagree.sh [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages build

dir="${1:-/usr}"
[ -d "$dir" ] || { echo "no such directory: $dir" >&2; exit 2; }
dorva_bench_build bench_scan
scan="$dorva_bench/bench/bench_scan"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "Making the generated tree in $work/tree..." >&2
"$scan" --make-tree "$work/tree"

status=0
for tree in "$dir" "$work/tree"; do
    du -B1 -x "$tree" >"$work/below" 2>/dev/null || true
    du -S -B1 -x "$tree" >"$work/here" 2>/dev/null || true
    for mode in memory disk; do
        "$scan" --dump "$tree" "$mode" --disk-usage >"$work/report"
        LC_ALL=C awk -F'\t' -v root="$tree" -v what="$tree, $mode" '
        function kfmt(b,    d, q, u, i, units) {
            if (b > 0 && b < 1000) b = 1000
            split("k M G T P", units, " ")
            d = 1000
            for (i = 1; i <= 5; i++) {
                q = int(b / d + 0.5)
                if (q < 1000000) {
                    u = q >= 1000 ? sprintf("%d,%03d", int(q / 1000), q % 1000) : sprintf("%d", q)
                    return sprintf("%7s %s", u, units[i])
                }
                d *= 1000
            }
        }
        FILENAME ~ /below$/ { below[$2] = $1; next }
        FILENAME ~ /here$/ { own[$2] = $1; next }
        {
            path = $2
            if (path == "*") { if (done++) next; host = root }
            else { p = tolower(path); gsub(/\\/, "/", p); host = root p }
            if (!(host in below)) { skipped++; next }
            # The columns are the last fields between the column rules (the
            # tree graphics before them hold the same character).
            n = split($1, col, "\342\224\202")
            if (n < 5) next
            gotHere = col[n - 3]
            gotBelow = col[n - 2]
            wantHere = " " kfmt(own[host]) " "
            wantBelow = gotBelow ~ /-/ ? gotBelow : " " kfmt(below[host]) " "
            if (gotHere != wantHere || gotBelow != wantBelow) {
                printf "%s: %s: report \"%s\" \"%s\", du \"%s\" \"%s\"\n", what, host, gotHere, gotBelow, wantHere, wantBelow
                bad++
            }
            checked++
        }
        END {
            printf "%s: %d directories checked, %d not named as they are, %d differ\n", what, checked, skipped, bad
            exit bad > 0
        }' "$work/below" "$work/here" "$work/report" || status=1
    done
done
exit $status
