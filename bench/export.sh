#!/usr/bin/env bash
# Times "dorva -o" beside a plain DORVA scan of the same tree and beside
# ncdu -o and gdu -o, each writing its file of the tree.
#   bench/export.sh DIR           measures DIR
#   bench/export.sh --generated   makes a tree of over a million entries in a
#                                 temporary directory, measures it, removes it
# Options: --runs N (default 5).
#
# The export should cost no more than 1.3 x the time and 1.2 x the peak
# memory of the plain scan (/M and /D, ScanDrive over the tree, headless):
# it walks on the scan's number of threads, holds only the directories on
# the way down and what is written ahead of the file, and writes as it walks.
# Every tool stays on the tree's file system and writes to a file in the
# temporary directory. Medians of wall time, CPU time and peak memory
# (GNU time's), warm cache, runs interleaved; then the ratios.
set -euo pipefail
export LC_NUMERIC=C
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages bench

dorva_bench_tree_args bench/export.sh 5 "$@"

dorva_bench_build bench_scan dorva
scan="$dorva_bench/bench/bench_scan"
dorva="$dorva_bench/dorva"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dorva_bench_tree "$work" "$scan"
tree="$(cd "$tree" && pwd)"

tools=(scan-m scan-d export-m export-d ncdu gdu)
label() {
    case "$1" in
        scan-m) echo "DORVA scan /M" ;;
        scan-d) echo "DORVA scan /D" ;;
        export-m) echo "dorva -o FILE /M" ;;
        export-d) echo "dorva -o FILE /D" ;;
        ncdu) echo "ncdu -x -o FILE" ;;
        gdu) echo "gdu -x -o FILE ($(nproc) threads)" ;;
    esac
}
command_of() {
    case "$1" in
        scan-m) cmd=("$scan" --scan "$tree" memory) ;;
        scan-d) cmd=("$scan" --scan "$tree" disk) ;;
        export-m) cmd=(env DORVA_DRIVES= "$dorva" -o "$work/file.json" "$tree" /M) ;;
        export-d) cmd=(env DORVA_DRIVES= "$dorva" -o "$work/file.json" "$tree" /D) ;;
        ncdu) cmd=(ncdu -x -o "$work/file.json" "$tree") ;;
        gdu) cmd=(gdu -x -o "$work/file.json" "$tree") ;;
    esac
}
measure() {
    local cmd start end
    command_of "$1"
    # Each run writes a new file: the last run's is removed before the clock
    # starts, since writing over it would time the kernel freeing it (and,
    # on ext4, pushing the new file to the disk when it is closed), which
    # is the old file's cost, not the export's.
    rm -f "$work/file.json"
    start=$EPOCHREALTIME
    command time -f "%e %U %S %M" -o "$work/time" "${cmd[@]}" >"$work/out" 2>/dev/null </dev/null ||
        { echo "$1 failed" >&2; return 1; }
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" '{ printf "%.4f %.2f %s\n", e - s, $2 + $3, $4 }' "$work/time"
}

echo "Tree: $tree ($(find "$tree" -xdev | wc -l) entries)"
# The machine may be shared: its load goes with the figures.
echo "Load before: $(cut -d' ' -f1-3 /proc/loadavg)"
dorva_bench_rounds
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
dorva_bench_table
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo
for mode in m d; do
    echo "export /${mode^^} vs scan /${mode^^}: time $(ratio "$(median "export-$mode" 1)" "$(median "scan-$mode" 1)")," \
        "peak memory $(ratio "$(median "export-$mode" 3)" "$(median "scan-$mode" 3)")"
done
echo "export /M vs ncdu -o: time $(ratio "$(median export-m 1)" "$(median ncdu 1)")," \
    "peak memory $(ratio "$(median export-m 3)" "$(median ncdu 3)")"
echo "export /M vs gdu -o: time $(ratio "$(median export-m 1)" "$(median gdu 1)")," \
    "peak memory $(ratio "$(median export-m 3)" "$(median gdu 3)")"
