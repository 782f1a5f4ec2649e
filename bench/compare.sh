#!/usr/bin/env bash
# Times DORVA's scan beside du, ncdu and gdu on the same tree.
#   bench/compare.sh DIR           measures DIR
#   bench/compare.sh --generated   makes a tree of over a million entries in a
#                                  temporary directory, measures it, removes it
# Options: --runs N (default 7).
#
# Every tool stays on the tree's file system, as DORVA does: du -s
# --apparent-size -x, ncdu -x -o /dev/null, gdu -n -p -x. DORVA's scan is
# the real one (ScanDrive over the tree mapped as drive C:, headless
# console), in memory mode, in disk mode and in memory mode with the
# read-ahead off, each run a fresh process. The cache is warmed first, the
# runs are interleaved, and the table shows medians of wall time, CPU time
# (user + system) and peak memory (resident), then the ratios. The limit row
# is a bare walker (bench/limit_walk.cpp) that only sums, on every core, with
# a stack per thread and stealing (the fastest walker found here).
# DORVA_BEFORE=DIR (the bench folder of another build, for instance one of
# an earlier commit) adds that build's DORVA /M, /D and limit rows to the
# same interleaved runs, for before and after figures.
# GNU time's peak is the kernel's quick sum, which leaves out what each
# processor has not yet added to the count (up to about 128 KB for each
# processor a thread ran on): for DORVA's rows, which the scan's threads run
# on every core, the scan's own figure (VmHWM, summed exactly) follows the
# table, and the memory ratio of the two modes is taken from it.
set -euo pipefail
export LC_NUMERIC=C  # the shell clock's decimal point
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages bench

dorva_bench_tree_args bench/compare.sh 7 "$@"

dorva_bench_build bench_scan bench_limit
scan="$dorva_bench/bench/bench_scan"
limit="$dorva_bench/bench/bench_limit"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dorva_bench_tree "$work" "$scan"

tools=(du ncdu gdu dorva-m dorva-d dorva-m-1 limit)
before="${DORVA_BEFORE:-}"
if [ -n "$before" ]; then
    [ -x "$before/bench_scan" ] && [ -x "$before/bench_limit" ] || { echo "no bench_scan and bench_limit in $before" >&2; exit 2; }
    tools+=(before-m before-d before-limit)
fi
label() {
    case "$1" in
        du) echo "du -s --apparent-size -x" ;;
        ncdu) echo "ncdu -x -o /dev/null" ;;
        gdu) echo "gdu -n -p -x ($(nproc) threads)" ;;
        dorva-m) echo "DORVA /M" ;;
        dorva-d) echo "DORVA /D" ;;
        dorva-m-1) echo "DORVA /M, read-ahead off" ;;
        limit) echo "limit ($(nproc) threads)" ;;
        before-m) echo "before: DORVA /M" ;;
        before-d) echo "before: DORVA /D" ;;
        before-limit) echo "before: limit" ;;
    esac
}
command_of() {
    case "$1" in
        du) cmd=(du -s --apparent-size -x "$tree") ;;
        ncdu) cmd=(ncdu -x -o /dev/null "$tree") ;;
        gdu) cmd=(gdu -n -p -x "$tree") ;;
        dorva-m) cmd=("$scan" --scan "$tree" memory) ;;
        dorva-d) cmd=("$scan" --scan "$tree" disk) ;;
        dorva-m-1) cmd=(env DORVA_READAHEAD=0 "$scan" --scan "$tree" memory) ;;
        limit) cmd=("$limit" "$tree") ;;
        before-m) cmd=("$before/bench_scan" --scan "$tree" memory) ;;
        before-d) cmd=("$before/bench_scan" --scan "$tree" disk) ;;
        before-limit) cmd=("$before/bench_limit" "$tree") ;;
    esac
}
# One run: "wall cpu peakKB ownPeakKB". The wall time is the shell's own
# clock (GNU time's has 10 ms steps, too coarse for the fast rows); CPU and
# memory are GNU time's seconds and kilobytes; the last is the scan's own
# peak (0 for the other tools).
measure() {
    local cmd start end own
    command_of "$1"
    start=$EPOCHREALTIME
    command time -f "%e %U %S %M" -o "$work/time" "${cmd[@]}" >"$work/out" 2>/dev/null || { echo "$1 failed" >&2; return 1; }
    end=$EPOCHREALTIME
    own=$(sed -n 's/.*, peak \([0-9]*\) KB$/\1/p' "$work/out")
    awk -v s="$start" -v e="$end" -v own="${own:-0}" '{ printf "%.4f %.2f %s %s\n", e - s, $2 + $3, $4, own }' "$work/time"
}

echo "Tree: $tree ($(find "$tree" -xdev -type d | wc -l) directories, $(find "$tree" -xdev | wc -l) entries)"
# A warm cache for everyone: each tool once, not counted; then the rounds.
dorva_bench_rounds
dorva_bench_table
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
echo
echo "DORVA's own peak (VmHWM): /M $(mib "$(median dorva-m 4)") MiB, /D $(mib "$(median dorva-d 4)") MiB," \
    "/M read-ahead off $(mib "$(median dorva-m-1 4)") MiB"
if [ -n "$before" ]; then
    echo "before: /M $(mib "$(median before-m 4)") MiB, /D $(mib "$(median before-d 4)") MiB"
fi
echo
m=$(median dorva-m 1)
fastest=$(for t in du ncdu gdu; do median "$t" 1; done | sort -n | head -1)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "read-ahead off vs du: $(ratio "$(median dorva-m-1 1)" "$(median du 1)")"
echo "disk-scan vs memory-scan: $(ratio "$(median dorva-d 1)" "$m")"
echo "disk-scan vs memory-scan, own peak memory: $(ratio "$(median dorva-d 4)" "$(median dorva-m 4)")"
echo "memory-scan vs fastest peer: $(ratio "$m" "$fastest")"
echo "memory-scan vs limit: $(ratio "$m" "$(median limit 1)")"
echo "disk-scan vs limit: $(ratio "$(median dorva-d 1)" "$(median limit 1)")"
if [ -n "$before" ]; then
    echo "memory-scan vs before: $(ratio "$m" "$(median before-m 1)")"
    echo "disk-scan vs before: $(ratio "$(median dorva-d 1)" "$(median before-d 1)")"
    echo "limit vs before: $(ratio "$(median limit 1)" "$(median before-limit 1)")"
fi
echo "Load: $(uptime | sed 's/.*load average: //')"
