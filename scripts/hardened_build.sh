#!/usr/bin/env bash
# A packager's build: Release, tests on, Debian's hardening flags
# (dpkg-buildflags with hardening=+all, CPPFLAGS folded into CXXFLAGS as
# debhelper passes them to CMake), warnings left as warnings. It fails on
# any warning at all, so a packager's log stays clean.
#
#   scripts/hardened_build.sh [BUILD_DIR]      (default: build-hardened)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/deps.sh
. "$here/scripts/deps.sh"
dorva_need_packages hardened
build="${1:-$here/build-hardened}"
log="$build/hardened.log"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# A fresh build: a warning is printed only when its file is compiled.
rm -rf "$build"
mkdir -p "$build"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVA_TESTS=ON -DDORVA_WERROR=OFF &&
       cmake --build "$build" -j "$(dorva_jobs)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "hardened_build.sh: the build failed (log above, also in $log)" >&2
    exit 1
fi
warnings=$(grep -c 'warning:' "$log" || true)
if [ "$warnings" -ne 0 ]; then
    grep -A4 'warning:' "$log" >&2
    echo "hardened_build.sh: $warnings warnings in the hardened build (log in $log)" >&2
    exit 1
fi
echo "hardened_build.sh: no warnings (CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS)"
