// Inside the file services: the read-ahead that reads the directories of a
// tree in worker threads before the tree walk asks for them. Not for use
// above platform/.
#pragma once

#include "platform/dosfs/treedir.h"
#include "platform/dosfs/walksettings.h"
#include "platform/host/hashranges.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostmount.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct ReadAheadSettings {
    int Workers = 1;
    // About how many bytes the results waiting ahead of the walk may hold:
    // far enough ahead that the workers never wait on the walk but where
    // it takes its time over a directory (a disk-buffer line, a large
    // naming), and no more than the report itself costs.
    size_t LookaheadBytes = 5u << 19;
    // Threads beyond the workers that join while the disk is cold (readings
    // wait on it), so that many more requests are in flight than there are
    // processors; -1: as DeepReadAheadThreads says for the workers.
    int DeepThreads = -1;
    // Every reading is taken as one that waited on the disk, so that the
    // deep queue's threads start on a warm tree too (for the tests).
    bool JudgedCold = false;
    HashRangeSizes Ranges;
    // The first this many directories that workers take fail as if memory
    // had run out, for the tests of what the walk then does.
    int FailingReads = 0;
    // Where given, its ranges are added and the failures still to come
    // set when it ends.
    TreeWalkCounts* Counts = nullptr;
};

// What a directory's parent's reading saw of it: the walk matches the
// read-ahead's results to its own requests by this.
struct SeenAs {
    std::string Host;
    uint64_t Ino = 0;
    dev_t Device = 0;
};

// Its workers, their queue and the tree of directories they read.
struct ReadAheadPool;

// The read-ahead of one walk over a tree: made, its worker threads read
// the directories below the root ahead of the walk, which takes them in
// its order (pre-order, subdirectories by DOS name); ended, the workers
// stop and every descriptor and waiting result is released.
class ReadAhead {
public:
    // Starts the workers on the tree below `root` (open for reading).
    ReadAhead(HostFd root, const HostMount& mount, const ReadAheadSettings& settings);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next directory in the walk's order, read by a worker or, when
    // none has taken it, here; false when the walk is done or the
    // read-ahead gave up (too many directories held open at once), after
    // which the caller reads the rest itself.
    bool Next(TreeDir& out, SeenAs& seen);
    // Whether every directory of the walk has been taken.
    bool Finished() const;

private:
    std::unique_ptr<ReadAheadPool> P;
};

// What a worker's thread had used at a look (getrusage of the thread and
// the clock), to judge its readings by.
struct ThreadLook {
    long DiskBlocks = 0;  // read from a disk for it (ru_inblock)
    long Waits = 0;       // times it gave up its processor (ru_nvcsw)
    int64_t CpuUs = 0;    // user and system time
    int64_t WallUs = 0;   // the steady clock
};
// Whether the thread waited on the storage between two looks: blocks were
// read from a disk for it, or it gave up its processor and was off it for
// at least OffCpuWaitUs (a network file server's answers, which read no
// block). The locks of the heap and the kernel are over sooner, and a
// thread preempted gave nothing up.
constexpr int64_t OffCpuWaitUs = 1000;
bool WaitedOnStorage(const ThreadLook& before, const ThreadLook& after);

// How many worker threads DORVA_READAHEAD asks for: unset, the machine's
// processors; 0 turns the read-ahead off; never more than the most.
constexpr long MaxReadAheadWorkers = 64;
int ReadAheadWorkers();
// The threads a read-ahead of `workers` adds while the disk is cold: up to
// eight threads a worker, at most MostReadAheadThreads in all.
constexpr int MostReadAheadThreads = 128;
int DeepReadAheadThreads(int workers);
// The thread count DORVA_READAHEAD's text asks for, as it stands (strtol:
// leading blanks and a sign allowed); false when it is no count at all.
bool ReadAheadWorkersFromText(const char* text, long& workers);
