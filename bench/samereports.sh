#!/usr/bin/env bash
# Compares the reports of two builds of the scan line for line: another
# build's benchmark tool (OLD, for instance one built from an earlier commit
# with DORVA_BENCH_BUILD=DIR bench/compare.sh) against this tree's, on DIR
# (default /usr) and on the generated tree, in memory and disk mode, with
# the read-ahead on and off. Only the free-space line is left out: it moves
# between any two scans.
#   bench/samereports.sh OLD_BENCH_SCAN [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages build

dorva_old_and_dir "bench/samereports.sh OLD_BENCH_SCAN [DIR]" "$@"

dorva_bench_build bench_scan
new="$dorva_bench/bench/bench_scan"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "Making the generated tree in $work/tree..." >&2
"$new" --make-tree "$work/tree"

# The report's lines after the header, but the footer's free space.
dump() {
    local scan="$1" tree="$2" mode="$3" readahead="$4"
    if [ "$readahead" = off ]; then
        DORVA_READAHEAD=0 "$scan" --dump "$tree" "$mode"
    else
        "$scan" --dump "$tree" "$mode"
    fi | grep -v '^ Free on drive: '
}

differ=0
for tree in "$dir" "$work/tree"; do
    for mode in memory disk; do
        for readahead in on off; do
            dump "$old" "$tree" "$mode" "$readahead" >"$work/old"
            dump "$new" "$tree" "$mode" "$readahead" >"$work/new"
            lines=$(wc -l <"$work/new")
            if cmp -s "$work/old" "$work/new"; then
                echo "same: $tree, $mode, read-ahead $readahead ($lines lines)"
            else
                echo "DIFFERENT: $tree, $mode, read-ahead $readahead"
                diff "$work/old" "$work/new" | head -20
                differ=1
            fi
        done
    done
done
exit $differ
