// The state behind DOS paths, brought back when it was put away.
#include "platform/dosfs/dosstate.h"

#include "platform/dosfs/statestore.h"

DosState& State() {
    DosState& s = StateInPlace();
    if (s.Store) [[unlikely]] BringDosNamesBack();
    return s;
}
