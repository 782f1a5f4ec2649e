// Inside the file services: reading one directory for the report's tree
// (its bytes, its files and its subdirectories with the DOS names they get).
// Not for use above platform/.
#pragma once

#include "platform/dosfs/treedir.h"
#include "platform/host/dirrecords.h"
#include "platform/host/hashranges.h"
#include "platform/host/hostmount.h"
#include "platform/host/statjobs.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Reads directories one at a time; one per thread.
class TreeReader {
public:
    // With helpers, the reading and the statx calls of a large directory
    // are shared with them (a directory whose positions are hashes in
    // ranges cut as `sizes` says).
    explicit TreeReader(StatHelpers* helpers = nullptr, HashRangeSizes sizes = HashRangeSizes());
    // Reads the directory open on fd for reading; one that cannot be read
    // gives an empty result, and one whose reading fails midway what was
    // read before; both with the cause in out.ReadError.
    void Read(int fd, const HostMount& mount, TreeDir& out);
    // The ranges of the directories it read in ranges.
    size_t RangesRead() const { return Ranges; }

private:
    enum class Pass { Done, Unreadable, SubdirLate };
    enum class Ranged { Done, SawDir, NotApart };
    Pass ReadPass(int fd, const HostMount& mount);
    bool StatHere(int fd, const HostMount& mount, const DirCall& call, bool keepNames);
    Pass ReadRestByHelpers(int fd, const HostMount& mount);
    Ranged ReadRangesByHelpers(int fd, const HostMount& mount);
    bool StatRestByHelpers(int fd, const HostMount& mount);
    void StatKeptByHelpers(int fd, const HostMount& mount);
    void NameSubdirs(TreeDir& out);

    StatHelpers* Helpers;
    HashRangeSizes Sizes;
    size_t Ranges = 0;
    // The directory being read: its records, and what their statx calls
    // found. Names kept says whether every entry's name is kept (once a
    // subdirectory has turned up) or only the sums.
    DirRecords Records;
    StatTally Tally;
    bool NamesKept = false;
    int Error = 0;  // a getdents call of this reading failed (errno)
    // The naming's work space, kept from one directory to the next.
    std::vector<std::string_view> Hosts;
    std::vector<uint8_t> IsDir;
    std::vector<uint64_t> Codes;
};
