#!/usr/bin/env bash
# Builds DORVA with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test: the unit tests and the end-to-end tests in tmux.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Before anything is built: no file includes a folder above its own.
sh "$here/scripts/check_layers.sh" "$here" || {
    echo "test.sh: fix the includes above before building" >&2
    exit 1
}
# shellcheck source=scripts/deps.sh
. "$here/scripts/deps.sh"
dorva_need_packages test
build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVA_SANITIZE=ON -DDORVA_TESTS=ON -DDORVA_WERROR=ON
cmake --build "$build" -j "$(dorva_jobs)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$(dorva_jobs)" "$@"
