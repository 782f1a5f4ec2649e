// Inside the file services: the statx calls of a run of a directory's
// getdents records, made by whichever thread takes them.
#pragma once

#include "platform/host/hostdir.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
