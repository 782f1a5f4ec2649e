#!/usr/bin/env bash
# Builds DORVA with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test: the scan and export tests under ThreadSanitizer first, then with
# ctest the unit tests and the end-to-end tests in tmux.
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
# The scan's read-ahead (worker threads, locks, condition variables) under
# ThreadSanitizer, which cannot share a build with AddressSanitizer: a build
# of its own, of the scan tests alone.
tsan="$here/build-tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDORVA_TESTS=ON -DDORVA_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$tsan" -j "$(dorva_jobs)" --target test_scan test_platform
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" "$tsan/tests/test_scan"
# The export's threads likewise: the walks, the join of their pieces, the
# text spilled and read back; the read-ahead's caches given back to; and
# threads started away from their maker's processor.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}" "$tsan/tests/test_platform" \
    --gtest_filter='ExportThreads*:ExportTree*:HomeCache*:HostThread*'

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$(dorva_jobs)" "$@"
