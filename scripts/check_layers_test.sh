#!/bin/sh
# Runs check_layers.sh on a small tree, one include at a time, and fails
# when it lets through an include it should refuse or refuses a good one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# Headers the cases name, so that includes resolve as in the real tree
# (test helpers under tests/ shadow the program folder of the same name).
for f in platform/host/hostdir.h platform/host/hashranges.h platform/host/statjobs.h platform/host/cp437.h \
    platform/host/hostfd.h platform/host/leaveprocess.h platform/process/heapstate.h \
    platform/host/dirrecords.h platform/host/hostmount.h \
    platform/console/console.h platform/dosfs/dosfs.h platform/dosfs/currentdir.h platform/dosfs/dirnodes.h \
    platform/dosfs/dospath.h platform/dosfs/dosstate.h platform/dosfs/drivemapstate.h platform/dosfs/entrytarget.h \
    platform/dosfs/namedentry.h platform/dosfs/nametables.h platform/dosfs/openbeneath.h platform/dosfs/readahead.h \
    platform/dosfs/parkedtables.h \
    platform/dosfs/recentlistings.h platform/dosfs/statedata.h platform/dosfs/treeread.h platform/process/exec.h \
    state/state.h state/colours.h app/options.h \
    ui/frame.h drives/drivetable.h scan/linetable.h report/print.h shell/swapcore.h browse/kill.h \
    tests/support/test_support.h tests/support/screen_log.h tests/scan/scan_helpers.h \
    tests/browse/browse_helpers.h tests/report/print_fixture.h tests/e2e/tmux_harness.h; do
    mkdir -p "$tree/$(dirname "$f")"
    : >"$tree/$f"
done

failures=0
# expected result | including file | its include line
while IFS='|' read -r want file line; do
    [ -n "$want" ] || continue
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$line" >"$tree/$file"
    if out=$(sh "$here/check_layers.sh" "$tree" 2>&1); then got=pass; else got=fail; fi
    # Back to empty, which includes nothing, for the next case.
    : >"$tree/$file"
    if [ "$got" != "$want" ]; then
        echo "$file with '$line': expected $want, got $got"
        printf '%s\n' "$out"
        failures=$((failures + 1))
    elif [ "$got" = fail ]; then
        # The message names the file, the line and the include itself.
        case $out in
            *"$file:1: "*"$line"*) ;;
            *)
                echo "$file with '$line': the message does not name file, line and include:"
                printf '%s\n' "$out"
                failures=$((failures + 1))
                ;;
        esac
    fi
done <<'EOF'
fail|ui/new.cpp|#include "browse/kill.h"
pass|ui/new.cpp|#include "state/state.h"
pass|ui/new.cpp|#include "state/colours.h"
fail|ui/new.cpp|#include "app/options.h"
fail|ui/new.cpp|  #  include "browse/kill.h"
fail|ui/new.cpp|#include "../browse/kill.h"
pass|ui/new.cpp|// #include "browse/kill.h"
fail|state/state.h|#include "app/options.h"
fail|state/colours.h|#include "ui/frame.h"
pass|app/new.cpp|#include "browse/kill.h"
fail|platform/console/new.cpp|#include "state/colours.h"
fail|platform/console/new.cpp|#include <state/state.h>
fail|platform/host/new.cpp|#include "platform/console/console.h"
fail|platform/console/new.cpp|#include "platform/dosfs/dosfs.h"
fail|platform/dosfs/new.cpp|#include "platform/process/exec.h"
fail|platform/process/new.cpp|#include "state/state.h"
fail|platform/host/new.h|#include "../dosfs/dosfs.h"
pass|platform/console/new.cpp|#include "platform/host/cp437.h"
pass|platform/dosfs/new.cpp|#include "platform/console/console.h"
pass|platform/process/new.cpp|#include "platform/dosfs/dosfs.h"
pass|platform/process/new.cpp|#include "platform/host/hostdir.h"
pass|state/new.cpp|#include "platform/process/exec.h"
pass|platform/console/new.cpp|#include <string>
fail|ui/new.cpp|#include "platform/host/hostdir.h"
fail|app/new.cpp|#include "platform/dosfs/treeread.h"
fail|shell/new.cpp|#include "platform/process/heapstate.h"
fail|scan/new.cpp|#include "platform/host/hostfd.h"
pass|tests/support/new.cpp|#include "platform/process/heapstate.h"
pass|ui/new.cpp|#include "platform/console/console.h"
pass|tests/scan/new_test.cpp|#include "platform/dosfs/readahead.h"
pass|scan/new.cpp|#include "drives/drivetable.h"
fail|drives/new.cpp|#include "scan/linetable.h"
fail|report/new.cpp|#include "shell/swapcore.h"
pass|tests/platform/new_test.cpp|#include "support/test_support.h"
fail|tests/platform/new_test.cpp|#include "support/screen_log.h"
fail|tests/platform/new_test.cpp|#include "state/state.h"
pass|tests/ui/new_test.cpp|#include "support/screen_log.h"
fail|tests/support/test_support.h|#include "support/screen_log.h"
pass|tests/support/screen_log.h|#include "state/colours.h"
fail|tests/support/screen_log.h|#include "ui/frame.h"
fail|tests/scan/new_test.cpp|#include "browse/browse_helpers.h"
pass|tests/browse/new_test.cpp|#include "scan/scan_helpers.h"
pass|tests/report/new_test.cpp|#include "print_fixture.h"
fail|tests/scan/new_test.cpp|#include "../browse/browse_helpers.h"
pass|tests/e2e/new_test.cpp|#include "e2e/tmux_harness.h"
pass|tests/e2e/new_test.cpp|#include "platform/console/console.h"
fail|tests/e2e/new_test.cpp|#include "ui/frame.h"
EOF

# Circles: a file of each pair includes the other's header; the message
# names the include that closes the circle and the pieces on it.
while IFS='|' read -r a b; do
    [ -n "$a" ] || continue
    mkdir -p "$tree/$(dirname "$a")" "$tree/$(dirname "$b")"
    printf '#include "%s"\n' "${b%.*}.h" >"$tree/$a"
    printf '#include "%s"\n' "${a%.*}.h" >"$tree/$b"
    if out=$(sh "$here/check_layers.sh" "$tree" 2>&1); then got=pass; else got=fail; fi
    : >"$tree/$a"
    : >"$tree/$b"
    case $got$out in
        fail*"include circle: "*) ;;
        *)
            echo "$a and $b include each other: expected an include circle, got $got:"
            printf '%s\n' "$out"
            failures=$((failures + 1))
            ;;
    esac
done <<'EOF'
platform/dosfs/dospath.cpp|platform/dosfs/currentdir.h
platform/host/hashranges.h|platform/host/statjobs.cpp
ui/one.h|ui/two.h
EOF

# A header kept for platform/ that is gone makes the list wrong.
rm "$tree/platform/dosfs/dirnodes.h"
if out=$(sh "$here/check_layers.sh" "$tree" 2>&1) || ! printf '%s' "$out" | grep -q 'dirnodes.h is kept for platform/ but does not exist'; then
    echo "a missing header kept for platform/ went unnoticed:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) wrong"; exit 1; }
