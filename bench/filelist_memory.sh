#!/usr/bin/env bash
# The program's resident memory around the file window of a huge
# directory, measured in a real terminal from /proc: before the first
# opening, while the list is open, and after each Esc, opening after
# opening.
#   bench/filelist_memory.sh                    this tree's program
#   bench/filelist_memory.sh BINARY...          those programs (e.g. a build
#                                               of another commit), each in
#                                               its own terminal, in turn
# Options: --files N (default 200000), --openings N (default 10).
# The directory is made in a temporary directory and removed afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages test

files=200000
openings=10
binaries=()
while [ $# -gt 0 ]; do
    case "$1" in
        --files) files="$2"; shift 2 ;;
        --openings) openings="$2"; shift 2 ;;
        -*) echo "usage: bench/filelist_memory.sh [--files N] [--openings N] [BINARY...]" >&2; exit 2 ;;
        *) binaries+=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"); shift ;;
    esac
done
if [ ${#binaries[@]} -eq 0 ]; then
    dorva_bench_build dorva
    binaries=("$dorva_bench/dorva")
fi

dorva_tmux_work

tree="$work/tree"
mkdir -p "$tree/many"
echo "Making $files files in $tree/many..." >&2
(cd "$tree/many" && seq -f "file%g.txt" 0 $((files - 1)) | xargs touch)

# Waits until text $1 has left the screen.
wait_gone() {
    local i
    for ((i = 0; i < $2 * 20; i++)); do
        screen | grep -qF "$1" || return 0
        sleep 0.05
    done
    echo "timed out waiting for the end of: $1" >&2
    exit 1
}
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "Load: $(uptime)"
for bin in "${binaries[@]}"; do
    tmux -S "$sock" kill-server 2>/dev/null || true
    tmux -S "$sock" new-session -d -x 80 -y 25 -s m \
        "exec env $(printf %q "DORVA_DRIVES=C=$tree") $(printf %q "$bin") C:"
    pid=$(tmux -S "$sock" list-panes -t m -F '#{pane_pid}')
    wait_for "Free on drive" 600
    # The bar from the root's line to the directory's, once the report
    # takes keys (until then the Enter lists the root, and is tried again).
    # Before: measured just before the Enter that opens the list.
    for ((try = 0; ; try++)); do
        sleep 0.5
        tmux -S "$sock" send-keys -t m Down
        sleep 0.5
        before=$(rss "$pid")
        tmux -S "$sock" send-keys -t m Enter
        wait_for "Files," 120
        screen | grep -qF "$files File" && break
        [ "$try" -lt 10 ] || { echo "the bar does not reach the directory" >&2; exit 1; }
        tmux -S "$sock" send-keys -t m Escape
        wait_gone "Files," 60
    done
    echo
    echo "$bin: $files files, $openings openings"
    echo
    printf '| %-8s | %12s | %12s | %16s |\n' "opening" "while open" "after Esc" "after - before"
    printf '|%s|%s|%s|%s|\n' "----------" "--------------" "--------------" "------------------"
    printf '| %-8s | %12s | %8s MiB | %16s |\n' "before" "" "$(mib "$before")" ""
    most_after=0
    for ((n = 1; n <= openings; n++)); do
        if [ "$n" -gt 1 ]; then
            tmux -S "$sock" send-keys -t m Enter
            wait_for "$files File" 120
        fi
        open=$(rss "$pid")
        tmux -S "$sock" send-keys -t m Escape
        wait_gone "Files," 60
        sleep 0.2
        after=$(rss "$pid")
        [ "$after" -gt "$most_after" ] && most_after=$after
        printf '| %-8s | %8s MiB | %8s MiB | %12s MiB |\n' "$n" "$(mib "$open")" "$(mib "$after")" \
            "$(mib $((after - before)))"
    done
    echo
    echo "most after Esc: $(mib "$most_after") MiB, $(mib $((most_after - before))) MiB above before (target: within 1 MiB)"
done
