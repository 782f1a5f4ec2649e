#!/usr/bin/env bash
# Compares the files two builds of "dorva -o" write, byte for byte: another
# build's program (OLD, for instance one built from an earlier commit with
# DORVA_BENCH_BUILD=DIR bench/export.sh) against this tree's, on DIR
# (default /usr) and on the generated tree, in both modes, with the threads
# (DORVA_READAHEAD unset, 4 and 1) and without (0). Only the metadata's
# timestamp is left out: it moves between any two runs. Each pair of runs
# goes one right after the other, so that a tree that changes meanwhile
# (/usr while packages install) shows as a difference only rarely: run it
# again before taking one for a fault.
#   bench/sameexports.sh OLD_DORVA [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages build

dorva_old_and_dir "bench/sameexports.sh OLD_DORVA [DIR]" "$@"

dorva_bench_build bench_scan dorva
new="$dorva_bench/dorva"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "Making the generated tree in $work/tree..." >&2
"$dorva_bench/bench/bench_scan" --make-tree "$work/tree"

# The file without its timestamp.
export_of() {
    local program="$1" tree="$2" mode="$3" threads="$4"
    if [ "$threads" = default ]; then
        env -u DORVA_READAHEAD DORVA_DRIVES= "$program" -o - "$tree" "$mode"
    else
        env DORVA_READAHEAD="$threads" DORVA_DRIVES= "$program" -o - "$tree" "$mode"
    fi | sed -E '1s/"timestamp":[0-9]+/"timestamp":0/'
}

differ=0
for tree in "$dir" "$work/tree"; do
    for mode in /M /D; do
        for threads in default 4 1 0; do
            export_of "$old" "$tree" "$mode" "$threads" >"$work/old"
            export_of "$new" "$tree" "$mode" "$threads" >"$work/new"
            bytes=$(wc -c <"$work/new")
            if cmp -s "$work/old" "$work/new"; then
                echo "same: $tree, $mode, threads $threads ($bytes bytes)"
            else
                echo "DIFFERENT: $tree, $mode, threads $threads: $(cmp "$work/old" "$work/new" | head -1)"
                differ=1
            fi
        done
    done
done
exit "$differ"
