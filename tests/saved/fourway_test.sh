#!/bin/sh
# The report of a loaded scan is the report of the scanned tree: for one
# directory with every kind of entry, `dorva DIR`, `dorva -f` of DORVA's own
# file, of ncdu's and of gdu's print the same report (P, in a real terminal
# in tmux), in both modes and with --disk-usage, apart from the header's
# date and time and the footer's free space (no file carries that).
#
#   tests/saved/fourway_test.sh DORVA-BINARY
#
# What gdu's file cannot carry: it leaves another file system out of the
# file altogether and writes no sizes for directories, so its report is
# compared with the tree's without the mount point, and not with
# --disk-usage (where a directory's own blocks count).
#
# Exit 77 (skipped) when tmux, ncdu or gdu is not installed, except under
# CI, which installs them.
set -eu
# shellcheck source=tests/saved/everykind.sh
. "$(dirname "$0")/everykind.sh"
dorva=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
need_tools "the four-way report test" tmux ncdu gdu

work=$(mktemp -d)
chmod 755 "$work"
mounted=""
session=dorva-fourway-$$
cleanup() {
    tmux kill-session -t "$session" 2>/dev/null || true
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
tree=$work/tree
out=$work/out
mkdir -p "$out"
chmod 777 "$out"

# Root reads every directory: the tools then run as nobody, so that the
# locked one cannot be read.
as=""
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null 2>&1; then
    as="runuser -u nobody --"
    # The build may lie in a folder only its owner enters (a checkout in
    # a mktemp -d folder): nobody runs a copy from the test's own folder.
    cp "$dorva" "$work/dorva"
    dorva=$work/dorva
else
    [ "$(id -u)" = 0 ] && echo "note: root without runuser: the locked directory is read"
fi

# Every kind of entry: files, long names that clash (their 8.3 aliases
# depend on every name of the directory, a file's too), hard links,
# symlinks, a FIFO, a directory that cannot be read, another file system.
make_every_kind
mkdir -p "$tree/locked/in" "$tree/Long directory one" "$tree/Long directory two" "$tree/Long directory three"
head -c 5000 /dev/zero >"$tree/Long directory two/data"
: >"$tree/LONGDI~1"
chmod 000 "$tree/locked"
if [ -n "$mounted" ]; then mkdir "$mounted/below"; fi

# The report as P prints it to LPT1 (a file here) with `dorva ARGS`.
report() {
    name=$1
    shift
    rm -f "$out/$name"
    tmux new-session -d -s "$session" -x 80 -y 25 \
        "env DORVA_DRIVES=C=$out DORVA_LPT1=$out/$name $as $dorva $* 2>$out/$name.err; sleep 30"
    i=0
    until tmux capture-pane -p -t "$session" | grep -q 'Free on drive'; do
        i=$((i + 1))
        [ $i -gt 300 ] && { echo "$name: no report on the screen"; tmux capture-pane -p -t "$session"; cat "$out/$name.err"; return 1; }
        sleep 0.1
    done
    tmux send-keys -t "$session" p
    sleep 0.3
    tmux send-keys -t "$session" Enter
    i=0
    until [ -s "$out/$name" ] && tail -c 3 "$out/$name" | od -An -c | grep -q '\\f'; do
        i=$((i + 1))
        [ $i -gt 300 ] && { echo "$name: no printout"; tmux capture-pane -p -t "$session"; ls -la "$out"; return 1; }
        sleep 0.1
    done
    tmux kill-session -t "$session"
    ended "$name"
    # The header's date and time, and the free space, which no file holds.
    sed -e '3d' -e 's/Free on drive:.*//' "$out/$name" >"$out/$name.cmp"
}

fail=0
# After the hang-up the program must end. Under the sanitizers, the leak
# check at exit has been seen to spin forever on a loaded machine, its own
# tracer attached (TracerPid set): that is the runtime's, not the
# program's, and is ended here with a note; any other process still there
# fails the test.
ended() {
    i=0
    while pids=$(pgrep -f -- "$work/" | grep -v "^$$\$" || true) && [ -n "$pids" ]; do
        i=$((i + 1))
        if [ $i -gt 200 ]; then
            for pid in $pids; do
                tracer=$(awk '/^TracerPid:/ {print $2}' /proc/"$pid"/status 2>/dev/null || echo 0)
                if [ "${tracer:-0}" != 0 ]; then
                    echo "note: $1: the sanitizer's leak check hung at exit (pid $pid); ended"
                else
                    echo "$1: still running after the hang-up (pid $pid)"
                    fail=1
                fi
                kill -9 "$pid" 2>/dev/null || true
            done
            return
        fi
        sleep 0.1
    done
}

same() {
    if cmp -s "$out/$1.cmp" "$out/$2.cmp"; then
        echo "same: $1 and $2"
    else
        echo "DIFFERENT: $1 and $2"
        diff "$out/$1.cmp" "$out/$2.cmp" || true
        fail=1
    fi
}

$as "$dorva" -o "$out/dorva.json" "$tree" 2>/dev/null || { echo "dorva -o failed"; exit 1; }
# ncdu does not cross into other file systems with -x, as DORVA does not.
$as ncdu -x -o "$out/ncdu.json" "$tree" 2>/dev/null
$as ncdu -x -e -o "$out/ncdu-e.json" "$tree" 2>/dev/null
chmod 644 "$out"/*.json

for mode in /M /D "--disk-usage /M" "--disk-usage /D"; do
    tag=$(echo "$mode" | tr -d ' /-')
    report "dir-$tag" "$tree" "$mode"
    report "dorva-$tag" -f "$out/dorva.json" "$mode"
    report "ncdu-$tag" -f "$out/ncdu.json" "$mode"
    report "ncdue-$tag" -f "$out/ncdu-e.json" "$mode"
    same "dir-$tag" "dorva-$tag"
    same "dir-$tag" "ncdu-$tag"
    same "dir-$tag" "ncdue-$tag"
done

# gdu leaves the other file system out of its file: the tree without it.
if [ -n "$mounted" ]; then
    umount "$mounted"
    mounted=""
    rmdir "$tree/mnt"
fi
$as gdu -o "$out/gdu.json" "$tree" >/dev/null 2>&1
chmod 644 "$out/gdu.json"
for mode in /M /D; do
    tag=$(echo "$mode" | tr -d ' /-')
    report "dirgdu-$tag" "$tree" "$mode"
    report "gdu-$tag" -f "$out/gdu.json" "$mode"
    same "dirgdu-$tag" "gdu-$tag"
done
echo "not compared: gdu's file with --disk-usage (it writes no sizes for directories, whose own blocks du counts)"

[ "$fail" = 0 ] && echo "the four reports are the same"
exit "$fail"
