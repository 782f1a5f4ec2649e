// Inside the file services: reading the rest of a large directory whose
// positions are hashes (ext4's indexed directories) in ranges of positions,
// each range by some thread with a descriptor of its own. Joined in range
// order, the ranges give the records in the very order one reader gets
// them. Not for use above platform/.
#pragma once

#include "platform/host/hostdir.h"
#include "platform/host/statchunk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct HashRangePlan {
    uint64_t From = 0;  // the position after the first call's records
    size_t Ranges = 0;
};

// Whether the rest of the directory open on fd, after the first getdents
// call's records [0, used), can be read in ranges, and in how many (sized
// by what the first call's share of the positions says of the rest).
bool PlanHashRanges(int fd, const HostMount& mount, const char* records, size_t used, HashRangePlan& plan);
// Range k of a plan: the positions [start, end).
void HashRangeBounds(const HashRangePlan& plan, size_t k, uint64_t& start, uint64_t& end);
// Reads and states one range (a StatChunk with Ranged set): the records
// from RangeStart on whose positions come before RangeEnd, and the first
// after it. Names kept when asked (then the records are the chunk's).
void ReadHashRange(StatChunk& c);
// Which of a directory's ranges (in order, every one read) took a record
// that is not its own. Only a range's first record can be another's: an
// empty range reads on past its end to the next record there is, and takes
// it, unable to see its position. With names kept, that record is another
// range's exactly when a later range took it too (the range whose
// positions hold it always does). Without, it is compared with the next
// range's first record (which an entry made meanwhile before it there can
// hide: the sums are then off by that file, as any reading of a directory
// that changes meanwhile may be).
std::vector<bool> HashRangesReadPastTheirEnd(const std::vector<const StatChunk*>& ranges);

// For tests: how many entries a range is made for, and the most ranges
// (0, 0 for the usual sizes); and how many ranges have been read.
void SetHashRangeSizes(size_t entriesPerRange, size_t mostRanges);
size_t HashRangesRead();
