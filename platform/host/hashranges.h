// Inside the file services: reading the rest of a large directory whose
// positions are hashes (ext4's indexed directories) in ranges of positions,
// each range by some thread with a descriptor of its own. Joined in range
// order, the ranges give the records in the very order one reader gets
// them. Not for use above platform/.
#pragma once

#include "platform/host/hostmount.h"
#include "platform/host/statjobs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How finely a directory is cut: a range is made for about EntriesPerRange
// entries, and there are at most MostRanges.
struct HashRangeSizes {
    size_t EntriesPerRange = 2048;
    size_t MostRanges = 64;
};

struct HashRangePlan {
    uint64_t From = 0;  // the position after the first call's records
    size_t Ranges = 0;
};

// Whether the rest of the directory open on fd, after the first getdents
// call's records [0, used), can be read in ranges, and in how many (sized
// by what the first call's share of the positions says of the rest).
bool PlanHashRanges(int fd, const HostMount& mount, const char* records, size_t used, const HashRangeSizes& sizes,
                    HashRangePlan& plan);
// Range k of a plan: the positions [start, end).
void HashRangeBounds(const HashRangePlan& plan, size_t k, uint64_t& start, uint64_t& end);

// The records a range took as its own: every one from its start whose
// position comes before its end, and the first after it.
struct HashRangeTake {
    size_t Taken = 0;  // its first among them
    uint64_t FirstIno = 0;
    std::string FirstName;
    // Names kept: the records themselves.
    std::unique_ptr<char[]> Records;
    size_t RecordBytes = 0;
};

// Reads one range of a plan and makes the statx calls of what it took.
// Names kept when asked (then the records stay with the job).
class HashRangeJob final : public StatJob {
public:
    HashRangeJob(int fd, const HostMount& mount, uint64_t start, uint64_t end, bool keepNames);
    HashRangeTake Took;
    bool Broken = false;  // it could not be read apart: the directory is read by one reader
    int Error = 0;        // a getdents call failed (errno): the range is read only up to there

private:
    void Work() override;
    uint64_t Start, End;
    bool KeepNames;
};

// Which of a directory's ranges (in order, every one read) took a record
// that is not its own. Only a range's first record can be another's: an
// empty range reads on past its end to the next record there is, and takes
// it, unable to see its position. With names kept, that record is another
// range's exactly when a later range took it too (the range whose
// positions hold it always does). Without, it is compared with the next
// range's first record (which an entry made meanwhile before it there can
// hide: the sums are then off by that file, as any reading of a directory
// that changes meanwhile may be).
std::vector<bool> HashRangesReadPastTheirEnd(const std::vector<const HashRangeTake*>& ranges, bool namesKept);
