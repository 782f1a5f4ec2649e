// Inside the file services: reading one directory for the report's tree
// (its bytes, its files and its subdirectories with the DOS names they get).
// Not for use above platform/.
#pragma once

#include "platform/host/hostdir.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct TreeSubdir {
    uint64_t Code = 0;  // the DOS name the directory's reading gives it
    uint64_t Ino = 0;
    dev_t Device = 0;
    uint32_t HostAt = 0;  // in TreeResult::Hosts
    uint16_t HostLength = 0;
    bool MountPoint = false;
};

struct TreeResult {
    bool Readable = false;
    uint64_t Bytes = 0;  // every entry's size, summed without overflow (it saturates)
    uint64_t Files = 0;
    std::vector<TreeSubdir> Subdirs;  // by DOS name, character codes ascending
    std::string Hosts;
    // What its parent's reading saw of this directory (set by the
    // read-ahead, so that the scan's request can be matched to it).
    std::string SelfHost;
    uint64_t SelfIno = 0;
    dev_t SelfDevice = 0;

    std::string_view HostOf(const TreeSubdir& s) const { return std::string_view(Hosts).substr(s.HostAt, s.HostLength); }
    void Clear();
};

// The statx calls of a run of getdents records of a directory without
// subdirectories, for another thread to make: the sums of the files'
// sizes, or that a directory turned up after all.
// An entry whose name the naming needs: every entry, once the directory
// turned out to have subdirectories.
struct TreeEntry {
    uint32_t NameAt;
    uint16_t NameLength;
    bool IsDir;
    uint32_t Dir;  // in the directories' list, for a subdirectory
};

// The statx calls of a run of getdents records, for another thread to
// make: the sums of the files' sizes, and either that a directory turned
// up (records of files only) or every entry with the directories' details
// (names kept).
struct StatChunk {
    int Fd = -1;
    HostMount Mount;
    std::unique_ptr<char[]> Records;  // records of their own (left uninitialised), given back once stated
    size_t RecordBytes = 0;
    // A range of a directory's positions, read here too (see hashranges.h).
    bool Ranged = false;
    uint64_t RangeStart = 0, RangeEnd = 0;
    bool Broken = false;  // it could not be read apart: the directory is read by one reader
    size_t Taken = 0;  // records taken as the range's, its first among them
    uint64_t FirstIno = 0;
    std::string FirstName;
    const char* Shared = nullptr;   // or records of the reader's, [From, To)
    size_t From = 0, To = 0;
    bool KeepNames = false;
    uint64_t Files = 0;
    uint64_t Bytes = 0;
    bool SawDir = false;
    std::vector<TreeEntry> Entries;  // names kept: in host order, NameAt in the reader's records
    std::vector<HostEntry> Dirs;
    std::atomic<bool> Done{false};
};
void StatChunkRecords(StatChunk& c);
// The statx of one record of a chunk's directory (open on fd), added to
// the chunk's sums or entries.
void StatChunkRecord(StatChunk& c, int fd, size_t nameAt, const char* name, uint8_t type);

// Threads that make a reader's StatChunks while it goes on reading.
struct StatHelpers {
    void (*Post)(StatChunk* chunk);  // to be made by some thread, then Done
    bool (*RunOne)();                // makes one posted chunk here; false when none waits
    size_t MostPosted;               // posted and not done, at most
};

// Reads directories one at a time; one per thread.
class TreeReader {
public:
    // With helpers, the statx calls of a large directory of files are
    // spread over them.
    const StatHelpers* Helpers = nullptr;

    // Reads the directory open on fd for reading; an unreadable one gives
    // an empty result with Readable false.
    void Read(int fd, const HostMount& mount, TreeResult& out);

private:
    using Kept = TreeEntry;
    enum class Ranges { Done, SawDir, NotApart };
    bool ReadEntries(int fd, const HostMount& mount, TreeResult& out);
    Ranges ReadRangesByHelpers(int fd, const HostMount& mount, bool keep, TreeResult& out);
    void AddChunk(const StatChunk& c, uint32_t nameAt, TreeResult& out);
    bool StatRestByHelpers(int fd, const HostMount& mount, TreeResult& out);
    void StatKeptByHelpers(int fd, const HostMount& mount, size_t from, TreeResult& out);

    HostDirReader Dir;
    std::vector<Kept> Entries;
    std::vector<HostEntry> Dirs;
    std::vector<std::string_view> Hosts;
    std::vector<uint8_t> IsDir;
    std::vector<uint64_t> Codes;
    std::vector<size_t> Order;
    std::vector<std::array<char, 12>> Keys;
};
