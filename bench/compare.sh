#!/usr/bin/env bash
# Times the scan against du on the same generated tree.
#   bench/compare.sh            generates a tree in a temporary directory
#   bench/compare.sh DIR        uses (and, when missing, generates) DIR
# ncdu and gdu are timed as well (installed with the benchmark packages).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages bench
build="${DORVA_BENCH_BUILD:-$here/build-bench}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVA_TESTS=OFF -DDORVA_BENCH=ON >/dev/null
cmake --build "$build" --target bench_scan -j "$(dorva_jobs)" >/dev/null

tree="${1:-}"
cleanup=""
if [ -z "$tree" ]; then
    tree="$(mktemp -d)/tree"
    cleanup="$(dirname "$tree")"
fi
[ -d "$tree" ] || "$build/bench/bench_scan" --make-tree "$tree"
trap '[ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT

# Read the tree once so every tool starts from a warm cache.
du -s --apparent-size "$tree" >/dev/null

millis() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

echo "Tree: $tree ($(find "$tree" -type d | wc -l) directories, $(find "$tree" -type f | wc -l) files)"
printf '%-28s %s ms\n' "du -s --apparent-size" "$(millis du -s --apparent-size "$tree")"
if command -v ncdu >/dev/null; then printf '%-28s %s ms\n' "ncdu -o /dev/null" "$(millis ncdu -o /dev/null "$tree")"; fi
if command -v gdu >/dev/null; then printf '%-28s %s ms\n' "gdu -n" "$(millis gdu -n "$tree")"; fi
echo
DORVA_BENCH_TREE="$tree" "$build/bench/bench_scan"
