#!/usr/bin/env bash
# Times loading a saved scan of about three million entries ("dorva -f",
# as bench_scan --load makes its report headless) beside ncdu and gdu
# reading the same file, and beside DORVA scanning the tree itself in
# memory mode.
#   bench/load.sh DIR           exports DIR with dorva -o and measures that file
#   bench/load.sh --generated   makes three copies of the generated tree (over
#                               3 million entries) in a temporary directory,
#                               measures them, removes them
# Options: --runs N (default 5).
#
# Loading should take no longer than ncdu takes to read the file, and no
# more peak memory than the memory-mode scan of the tree (which holds its
# directories only): the load keeps per directory its sums and where its
# files lie in the file, and reads a directory's files back when it is
# listed. ncdu is timed with `ncdu -f FILE -o /dev/null` (it reads the whole
# file, then writes it out again, to nowhere); gdu with `gdu -n -f FILE`
# (reads it, prints the total). Medians of wall time, CPU time and peak
# memory (GNU time's), warm cache, runs interleaved; then the ratios.
set -euo pipefail
export LC_NUMERIC=C
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages bench

dorva_bench_tree_args bench/load.sh 5 "$@"

dorva_bench_build bench_scan dorva
scan="$dorva_bench/bench/bench_scan"
dorva="$dorva_bench/dorva"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -n "$generated" ]; then
    tree="$work/tree"
    mkdir "$tree"
    for part in a b c; do
        echo "Making generated tree $part in $tree/$part..." >&2
        "$scan" --make-tree "$tree/$part"
    done
fi
[ -d "$tree" ] || { echo "no such directory: $tree" >&2; exit 2; }
tree="$(cd "$tree" && pwd)"
file="$work/scan.json"
env DORVA_DRIVES= "$dorva" -o "$file" "$tree" 2>/dev/null

tools=(load-m load-d ncdu gdu scan-m)
label() {
    case "$1" in
        load-m) echo "dorva -f FILE /M" ;;
        load-d) echo "dorva -f FILE /D" ;;
        ncdu) echo "ncdu -f FILE -o /dev/null" ;;
        gdu) echo "gdu -n -f FILE" ;;
        scan-m) echo "DORVA scan of the tree /M" ;;
    esac
}
command_of() {
    case "$1" in
        load-m) cmd=("$scan" --load "$file" memory) ;;
        load-d) cmd=("$scan" --load "$file" disk) ;;
        ncdu) cmd=(ncdu -f "$file" -o /dev/null) ;;
        gdu) cmd=(gdu -n -f "$file") ;;
        scan-m) cmd=("$scan" --scan "$tree" memory) ;;
    esac
}
measure() {
    local cmd start end
    command_of "$1"
    start=$EPOCHREALTIME
    command time -f "%e %U %S %M" -o "$work/time" "${cmd[@]}" >"$work/out" 2>/dev/null </dev/null ||
        { echo "$1 failed" >&2; return 1; }
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" '{ printf "%.4f %.2f %s\n", e - s, $2 + $3, $4 }' "$work/time"
}

echo "Tree: $tree ($(find "$tree" -xdev | wc -l) entries), file $(du -h --apparent-size "$file" | cut -f1)"
echo "Load before: $(uptime)"
dorva_bench_rounds
echo "Load after: $(uptime)"
dorva_bench_table
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo
echo "dorva -f /M vs ncdu -f: time $(ratio "$(median load-m 1)" "$(median ncdu 1)")," \
    "peak memory $(ratio "$(median load-m 3)" "$(median ncdu 3)")"
echo "dorva -f /M vs the scan /M: time $(ratio "$(median load-m 1)" "$(median scan-m 1)")," \
    "peak memory $(ratio "$(median load-m 3)" "$(median scan-m 3)")"
echo "dorva -f /D vs the scan /M: peak memory $(ratio "$(median load-d 3)" "$(median scan-m 3)")"
