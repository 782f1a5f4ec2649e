// Inside the file services: the read-ahead that reads the directories of a
// tree in worker threads before the scan asks for them. Not for use above
// platform/.
#pragma once

#include "platform/host/hostdir.h"
#include "platform/dosfs/treeread.h"

#include <cstddef>

// The read-ahead of one walk over a tree: worker threads read the
// directories below `rootFd` (a descriptor for reading, taken over) ahead
// of the walk, which takes them in its order (pre-order, subdirectories by
// DOS name), with at most about `lookahead` results waiting. Gives false
// when it cannot start.
bool StartReadAhead(int rootFd, const HostMount& mount, int workers, size_t lookahead);
// The next directory in that order, read by a worker or, when none has
// taken it, here; false when the walk is done or the read-ahead gave up
// (too many directories held open at once), after which the caller reads
// the rest itself.
bool NextReadAhead(TreeResult& out);
// Whether every directory of the walk has been taken.
bool ReadAheadFinished();
// Ends the walk (also before its end): the workers stop, every descriptor
// and waiting result is released.
void StopReadAhead();
// How many worker threads DORVA_READAHEAD asks for: unset, the machine's
// processors; 0 turns the read-ahead off; never more than the most.
constexpr long MaxReadAheadWorkers = 64;
int ReadAheadWorkers();
// The thread count DORVA_READAHEAD's text asks for, as it stands (strtol:
// leading blanks and a sign allowed); false when it is no count at all.
bool ReadAheadWorkersFromText(const char* text, long& workers);

// For tests: the next `count` directories taken by workers fail as if
// memory had run out; and how many of those are still to come.
void InjectReadAheadFailures(int count);
int ReadAheadFailuresLeft();
