// Inside the DOS file services: the state behind DOS paths as the services
// use it (what it holds: statedata.h). Not for use above platform/.
#pragma once

#include "platform/dosfs/statedata.h"

// The state. While the names are put away for a command (statestore.h),
// the first call brings them back: whatever reaches the names while a
// command runs gets them as they were.
DosState& State();
