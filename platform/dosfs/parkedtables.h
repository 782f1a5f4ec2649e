// Inside the DOS file services: the name tables of huge directories kept
// out of memory while nothing looks their names up. A directory of 200,000
// files has a table of megabytes, handed out for the run; once its list
// has closed the table waits in a scratch file and comes back, the same,
// when a name of its directory is next looked up. Not for use above
// platform/.
#pragma once

#include "platform/dosfs/names83.h"

// Moves the tables large enough to be worth it into the scratch file
// (nothing while the name state is put away).
void ParkLargeNameTables();
// The table, read back first when it is parked. Its names were handed
// out: when the scratch file cannot give them back, nothing may go on
// naming entries in its directory, and the program ends as it does when
// the name state cannot be restored.
NameTable& Unparked(NameTable& table);
// Brings every parked table back (before the name state is written out)
// and empties the scratch file.
void UnparkNameTables();
