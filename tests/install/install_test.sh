#!/bin/sh
# What a packager gets from "cmake --install": the program and its manual
# page under the prefix, the page rendering without a warning and naming
# every setting the program reads.
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage/install.log"
test -x "$stage/usr/bin/dorva" || { echo "no usr/bin/dorva installed"; exit 1; }
page="$stage/usr/share/man/man1/dorva.1"
test -f "$page" || { echo "no usr/share/man/man1/dorva.1 installed"; exit 1; }
# Without man the page cannot be rendered: say so, rather than fail on a
# "not found" that names no package.
command -v man >/dev/null 2>&1 || {
    echo "man is not installed, so the manual page cannot be checked (Debian: apt-get install man-db less)"
    exit 1
}
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$stage/page.txt" 2>"$stage/warnings.txt"
if [ -s "$stage/warnings.txt" ]; then
    cat "$stage/warnings.txt"
    exit 1
fi
test -f "$stage/usr/share/doc/dorva/LICENSE" || { echo "no usr/share/doc/dorva/LICENSE installed"; exit 1; }
grep -q "MIT License" "$stage/usr/share/doc/dorva/LICENSE" || { echo "the licence is not the MIT licence"; exit 1; }
for word in DORVA_DRIVES DORVA_LPT1 DORVA_LPT2 DORVA_HEAP_LIMIT DORVA_READAHEAD NO_COLOR TERM "EXIT STATUS" FILES /LCD /M /D --help --version SIZES apparent-size COPYRIGHT; do
    grep -q -e "$word" "$stage/page.txt" || { echo "the manual page does not name $word"; exit 1; }
done
