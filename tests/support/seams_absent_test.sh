#!/bin/sh
# The program links nothing of the tests' stand-ins: no scripted console,
# no heap reset or heap figures, no names' memory figure, no catching of
# its endings, no failing directory reads, faults or allocations, no
# hidden birth times. Fails naming what it finds in the binary's symbols.
#
#   tests/support/seams_absent_test.sh BINARY
set -eu
binary=$1
symbols=$(nm -C "$binary")
# A binary without symbols would pass whatever it holds.
case $symbols in
    *RunSwapped*) ;;
    *) echo "$binary: no symbols to look through"; exit 1 ;;
esac
found=$(printf '%s\n' "$symbols" |
    grep -E 'HeadlessConsole|HeadlessKeysExhausted|HeapResetForTest|HeapLiveBytes|HeapBlockBytes|DosNameStateBytes|ProgramEnded|CatchProgramEnd|LetProgramEnd|FailGetdentsPastStart|FaultGetdentsOffMainThread|FailNthAllocationOffThisThread|HideBirthTimes|SetGeneration' ||
    true)
if [ -n "$found" ]; then
    echo "$binary links what only the tests may have:"
    printf '%s\n' "$found"
    exit 1
fi
