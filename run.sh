#!/usr/bin/env bash
# Builds DORVA and starts it; every argument goes to the program
# (a drive such as C:, a host directory, and the options /LCD, /M, /D).
set -euo pipefail
# Warnings are not errors here: a newer compiler's new warning must not keep
# a user from the program (./test.sh and CI keep them fatal). OFF is said
# outright, so a build folder made with them on is changed back.
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=scripts/deps.sh
. "$here/scripts/deps.sh"
dorva_need_packages build
build="$here/build"
log="$build/build.log"
mkdir -p "$build"
[ -x "$build/dorva" ] || echo "Building DORVA (the first build takes a minute)..." >&2
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVA_TESTS=OFF -DDORVA_WERROR=OFF &&
       cmake --build "$build" -j "$(dorva_jobs)" --target dorva; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed (log above, also in $log)." >&2
    exit 1
fi
exec "$build/dorva" "$@"
