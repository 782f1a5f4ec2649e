#!/bin/sh
# A DORVA export opened by ncdu and gdu gives what their own scan of the
# same directory gives: ncdu writes both back out byte for byte alike (so
# every name, size, link and mark came through), gdu shows the same totals
# of disk usage and of apparent size.
#
#   tests/saved/peertools_test.sh DORVA-BINARY
#
# Exit 77 (skipped) when ncdu or gdu is not installed, except under CI,
# which installs both.
set -eu
# shellcheck source=tests/saved/everykind.sh
. "$(dirname "$0")/everykind.sh"
dorva=$1
need_tools "the peer tools test" ncdu gdu

work=$(mktemp -d)
mounted=""
cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
tree=$work/tree

# Every kind of entry the format can carry, and names to escape.
make_every_kind
printf 'y' >"$tree/$(printf 'quote"back\\slash\ttab')"
printf 'z' >"$tree/Käse.txt"
chmod 000 "$tree/locked"

fail=0
"$dorva" -o "$work/dorva.json" "$tree" 2>"$work/err" || { echo "dorva -o failed:"; cat "$work/err"; exit 1; }
[ -s "$work/err" ] && { echo "dorva -o wrote to standard error when it is no terminal:"; cat "$work/err"; fail=1; }

# ncdu: its own scan (not crossing into other file systems, as DORVA does
# not) beside the DORVA file as ncdu writes it out again. (Not ncdu's own
# file read back: ncdu 1.18 writes "othfs" for a mount point, which it
# reads back as "pattern".)
ncdu -x -o "$work/ncdu.json" "$tree" 2>/dev/null
ncdu -f "$work/dorva.json" -o "$work/dorva-by-ncdu.json" 2>/dev/null
# The first line is the writer's name and time.
tail -n +2 "$work/ncdu.json" >"$work/a"
tail -n +2 "$work/dorva-by-ncdu.json" >"$work/b"
if ! cmp -s "$work/a" "$work/b"; then
    echo "ncdu reads the DORVA file other than its own scan:"
    diff "$work/a" "$work/b" || true
    fail=1
fi

# gdu: the totals of its non-interactive output, disk usage and apparent
# size. gdu leaves another file system out of its scan altogether, while
# the file marks it excluded (which gdu counts as a directory): the totals
# are compared without it.
if [ -n "$mounted" ]; then
    umount "$mounted"
    mounted=""
    "$dorva" -o "$work/dorva.json" "$tree"
fi
for sizes in "" "-a"; do
    # shellcheck disable=SC2086  # the switch is one word or none
    own=$(gdu -n -p -s --no-prefix -x $sizes "$tree" 2>&1 | awk '{print $1}')
    # shellcheck disable=SC2086
    loaded=$(gdu -n -p -s --no-prefix $sizes -f "$work/dorva.json" 2>&1 | awk '{print $1}')
    if [ "$own" != "$loaded" ] || [ -z "$own" ]; then
        echo "gdu ${sizes:-(disk usage)}: own scan $own, DORVA file $loaded"
        fail=1
    fi
done

[ "$fail" = 0 ] && echo "ncdu and gdu read the DORVA file as their own scan"
exit "$fail"
