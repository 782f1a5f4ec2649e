#!/usr/bin/env bash
# Times DORVA's scan on a cold disk beside gdu, du and the limit walker at
# 15, 64 and 128 threads: the page cache is dropped before every run.
#   bench/cold.sh DIR           measures DIR
#   bench/cold.sh --generated   makes a tree of over a million entries in a
#                               temporary directory, measures it, removes it
# Options: --runs N (default 3). Root only: dropping the caches needs it.
#
# Every run is preceded by `sync; echo 3 > /proc/sys/vm/drop_caches`, so
# each reads the tree's inodes and directory blocks from the disk again;
# the rounds are interleaved (each tool in turn). Other programs' reading
# and writing on the same disk (builds, other benchmarks) show in the
# figures: give the load beside them. DORVA_BEFORE=DIR (another build's
# bench folder) adds that build's DORVA /M row.
set -euo pipefail
export LC_NUMERIC=C
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "bench/cold.sh drops the page cache before every run (/proc/sys/vm/drop_caches)," \
        "which only root may: run it as root." >&2
    exit 2
fi
dorva_need_packages bench

dorva_bench_tree_args bench/cold.sh 3 "$@"

dorva_bench_build bench_scan bench_limit
scan="$dorva_bench/bench/bench_scan"
limit="$dorva_bench/bench/bench_limit"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dorva_bench_tree "$work" "$scan"

cores=$(nproc)
tools=(dorva-m gdu du limit-cores limit-64 limit-128)
before="${DORVA_BEFORE:-}"
if [ -n "$before" ]; then
    [ -x "$before/bench_scan" ] || { echo "no bench_scan in $before" >&2; exit 2; }
    tools+=(before-m)
fi
label() {
    case "$1" in
        dorva-m) echo "DORVA /M" ;;
        gdu) echo "gdu -n -p -x ($cores threads)" ;;
        du) echo "du -s --apparent-size -x" ;;
        limit-cores) echo "limit ($cores threads)" ;;
        limit-64) echo "limit (64 threads)" ;;
        limit-128) echo "limit (128 threads)" ;;
        before-m) echo "before: DORVA /M" ;;
    esac
}
command_of() {
    case "$1" in
        dorva-m) cmd=("$scan" --scan "$tree" memory) ;;
        gdu) cmd=(gdu -n -p -x "$tree") ;;
        du) cmd=(du -s --apparent-size -x "$tree") ;;
        limit-cores) cmd=("$limit" --threads "$cores" "$tree") ;;
        limit-64) cmd=("$limit" --threads 64 "$tree") ;;
        limit-128) cmd=("$limit" --threads 128 "$tree") ;;
        before-m) cmd=("$before/bench_scan" --scan "$tree" memory) ;;
    esac
}
# One run from a cold cache: "wall cpu peakKB".
measure() {
    local cmd start end
    command_of "$1"
    sync
    echo 3 >/proc/sys/vm/drop_caches
    start=$EPOCHREALTIME
    command time -f "%e %U %S %M" -o "$work/time" "${cmd[@]}" >"$work/out" 2>/dev/null || { echo "$1 failed" >&2; return 1; }
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" '{ printf "%.4f %.2f %s\n", e - s, $2 + $3, $4 }' "$work/time"
}

echo "Tree: $tree ($(find "$tree" -xdev -type d | wc -l) directories, $(find "$tree" -xdev | wc -l) entries)"
echo "Dropping the page cache (sync; echo 3 > /proc/sys/vm/drop_caches) before every run."
# No warming round: every run starts cold anyway.
for ((i = 0; i < runs; i++)); do
    for t in "${tools[@]}"; do measure "$t" >>"$work/$t"; done
done
dorva_bench_table | sed 's/warm cache/the caches dropped before each run/'
echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
m=$(median dorva-m 1)
best=$(for t in limit-cores limit-64 limit-128; do median "$t" 1; done | sort -n | head -1)
echo "memory-scan vs best limit, cold: $(ratio "$m" "$best")"
echo "memory-scan vs gdu, cold: $(ratio "$m" "$(median gdu 1)")"
[ -n "$before" ] && echo "memory-scan vs before, cold: $(ratio "$m" "$(median before-m 1)")"
echo "Load: $(uptime | sed 's/.*load average: //')"
