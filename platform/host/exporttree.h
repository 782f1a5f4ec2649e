// Writes a host directory's whole tree as a saved scan, as it walks: only
// the directories on the way down are held, and what the walks have
// written ahead of the file. Reads each directory's names in host order
// (the order the scan reads, which the 8.3 names depend on), follows no
// symlink and enters no other mount (written as excluded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ExportCount {
    uint64_t Entries = 0;
};

// How the work is shared out; the defaults are what the program uses.
struct ExportTuning {
    int Workers = 0;  // threads that walk parts of the tree; 0: the caller's alone
    size_t Budget = 256 << 10;  // text held in memory ahead of the file, about
    size_t Chunk = 16 << 10;  // a walk passes its text on in pieces of this
    uint64_t SpillMost = uint64_t(1) << 30;  // beyond the budget, what may wait in a scratch file
    size_t SplitAt = 1024, RunEntries = 512;  // a directory this large is written in runs
};

// Writes the scan of `root` (an absolute host directory) to the descriptor
// `outFd`. With `progress`, the entries read and the path being read go to
// standard error as it runs. `workers` threads walk parts of the tree at
// once (fewer where the open-file limit is low; 0: this thread walks it
// all); the file is the same bytes for any number. False with a message in
// `error` when the root cannot be read or the file cannot be written.
bool ExportHostTree(const std::string& root, int outFd, bool progress, const char* version, ExportCount& count,
                    std::string& error, int workers = 0);
bool ExportHostTree(const std::string& root, int outFd, bool progress, const char* version, ExportCount& count,
                    std::string& error, const ExportTuning& tuning);
