#!/usr/bin/env bash
# The program's resident memory while a command runs (F10), measured in a
# real terminal: the report of a drive is on screen, F10 runs a command
# that reads the program's /proc status, and the figures before, during
# and after the command are printed.
#   bench/shell_memory.sh DIR             measures DIR as drive C:
#   bench/shell_memory.sh --generated     makes 200,000 directories (long
#                                         names, so most get aliases) in a
#                                         temporary directory, measures them
#                                         and removes them
# Options: --dirs N (for --generated, default 200000).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/deps.sh"
dorva_need_packages test

tree=""
generated=""
dirs=200000
while [ $# -gt 0 ]; do
    case "$1" in
        --generated) generated=1; shift ;;
        --dirs) dirs="$2"; shift 2 ;;
        -*) echo "usage: bench/shell_memory.sh [--dirs N] DIR | --generated" >&2; exit 2 ;;
        *) tree="$1"; shift ;;
    esac
done
if [ -z "$tree" ] && [ -z "$generated" ]; then
    echo "usage: bench/shell_memory.sh [--dirs N] DIR | --generated" >&2
    exit 2
fi

dorva_bench_build dorva
dorva="$dorva_bench/dorva"

dorva_tmux_work

if [ -n "$generated" ]; then
    tree="$work/tree"
    mkdir "$tree"
    tops=$(( (dirs + 499) / 500 ))
    echo "Making $((tops * 500)) directories in $tree..." >&2
    (cd "$tree" && seq -f "top%04g" 1 "$tops" | xargs mkdir &&
        for t in $(seq -f "top%04g" 1 "$tops"); do printf "$t/Sub directory %03d\0" $(seq 1 500); done |
        xargs -0 mkdir)
fi
[ -d "$tree" ] || { echo "no such directory: $tree" >&2; exit 2; }

# Waits until the screen has stood still for a second (a rescan is over).
wait_still() {
    local last="" now
    while now=$(screen) && [ "$now" != "$last" ]; do
        last="$now"
        sleep 1
    done
}
# "VmRSS RssAnon RssFile RssShmem" in KiB, from a status file.
figures() {
    awk '/^(VmRSS|RssAnon|RssFile|RssShmem):/ { v[$1] = $2 }
         END { print v["VmRSS:"], v["RssAnon:"], v["RssFile:"], v["RssShmem:"] }' "$1"
}

tmux -S "$sock" new-session -d -x 80 -y 25 -s m "exec env $(printf %q "DORVA_DRIVES=C=$tree") $(printf %q "$dorva") C:"
pid=$(tmux -S "$sock" list-panes -t m -F '#{pane_pid}')
wait_for "F1-Help" 600
cat "/proc/$pid/status" >"$work/before"

# The command reads its parent's (the program's) status while it runs.
printf '%s\n' "cat /proc/\$PPID/status > $work/during" >"$work/c"
tmux -S "$sock" send-keys -t m F10
wait_for "Enter the command" 30
tmux -S "$sock" send-keys -t m -l ". $work/c"
tmux -S "$sock" send-keys -t m Enter
wait_for "Press Any Key To Return" 60
tmux -S "$sock" send-keys -t m x
wait_for "F1-Help" 600
wait_still
cat "/proc/$pid/status" >"$work/after"
tmux -S "$sock" send-keys -t m Escape

echo "Drive: $tree ($(find "$tree" -xdev -type d | wc -l) directories, $(find "$tree" -xdev | wc -l) entries)"
echo
printf '| %-24s | %10s | %10s | %10s | %10s |\n' "" "VmRSS" "anonymous" "file" "shared"
printf '|%s|%s|%s|%s|%s|\n' "--------------------------" "------------" "------------" "------------" "------------"
for stage in before during after; do
    read -r rss anon file shmem < <(figures "$work/$stage")
    case "$stage" in
        before) label="report shown" ;;
        during) label="while the command runs" ;;
        after) label="after (rescanned)" ;;
    esac
    printf '| %-24s | %6.1f MiB | %6.1f MiB | %6.1f MiB | %6.1f MiB |\n' "$label" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$(awk -v k="$anon" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$file" 'BEGIN { print k / 1024 }')" "$(awk -v k="$shmem" 'BEGIN { print k / 1024 }')"
done
read -r rss _ < <(figures "$work/during")
echo
echo "resident while a command runs: $(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }') MiB (target 8 MiB)"
