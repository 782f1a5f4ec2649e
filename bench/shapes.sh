#!/usr/bin/env bash
# Times DORVA's scan on trees of one shape each, to show what a cost grows
# with: a chain of 10,000 and of 50,000 directories against a flat tree of
# as many (depth), and one directory of 200,000 files against the same files
# in 100 directories (width). Both modes, read-ahead on and off, and the
# limit (bench_limit, a bare walker on every core) on each tree; medians of
# interleaved runs (the scan's own timing, the limit's own), then the ratios.
#   bench/shapes.sh [--runs N]   (default 5)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages bench

runs=5
if [ "${1:-}" = "--runs" ]; then runs="$2"; fi

dorva_bench_build bench_scan bench_limit
scan="$dorva_bench/bench/bench_scan"
limit="$dorva_bench/bench/bench_limit"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trees=(chain-10000 flat-10000 chain-50000 flat-50000 files-200000 spread-200000)
echo "Making the trees in $work..." >&2
for t in "${trees[@]}"; do "$scan" --make "${t%-*}" "${t#*-}" "$work/$t"; done

cases=()
for t in "${trees[@]}"; do
    for m in memory disk; do
        cases+=("$t $m on" "$t $m off")
    done
    cases+=("$t limit -")
done
run() {
    local t="$1" m="$2" ra="$3"
    if [ "$m" = limit ]; then
        "$limit" "$work/$t" | sed -n 's/.*bytes, \([0-9.]*\) s.*/\1/p'
        return
    fi
    if [ "$ra" = off ]; then
        DORVA_READAHEAD=0 "$scan" --scan "$work/$t" "$m"
    else
        "$scan" --scan "$work/$t" "$m"
    fi | sed -n 's/.*lines, \([0-9.]*\) s.*/\1/p'
}
key() { echo "$1" | tr ' ' '_'; }
for c in "${cases[@]}"; do run $c >/dev/null; done  # a warm cache
for ((i = 0; i < runs; i++)); do
    for c in "${cases[@]}"; do run $c >>"$work/$(key "$c").times"; done
done
median() { sort -n "$work/$(key "$1").times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo
echo "Medians of $runs runs, interleaved, warm cache (seconds):"
echo
printf '| %-14s | %-6s | %-10s | %8s |\n' tree mode read-ahead time
printf '|%s|%s|%s|%s|\n' "----------------" "--------" "------------" "----------"
for c in "${cases[@]}"; do
    set -- $c
    printf '| %-14s | %-6s | %-10s | %8s |\n' "$1" "$2" "$3" "$(median "$c")"
done
echo
for m in memory disk; do
    for ra in on off; do
        for n in 10000 50000; do
            echo "chain-$n vs flat-$n ($m, read-ahead $ra): $(ratio "$(median "chain-$n $m $ra")" "$(median "flat-$n $m $ra")")"
        done
        echo "one directory vs spread ($m, read-ahead $ra): $(ratio "$(median "files-200000 $m $ra")" "$(median "spread-200000 $m $ra")")"
    done
done
echo
for n in 10000 50000; do
    echo "chain-$n vs flat-$n (limit): $(ratio "$(median "chain-$n limit -")" "$(median "flat-$n limit -")")"
done
echo "one directory vs spread (limit): $(ratio "$(median "files-200000 limit -")" "$(median "spread-200000 limit -")")"
for t in "${trees[@]}"; do
    echo "$t (memory, read-ahead on) vs limit: $(ratio "$(median "$t memory on")" "$(median "$t limit -")")"
done
