// Find-first / find-next over a host directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// One entry of a directory search.
struct DosSearchEntry {
    std::string Name;   // 8.3, upper case ("." and ".." as they are)
    uint8_t Attr = 0;
    uint32_t Time = 0;  // PackedDateTime
    int64_t Size = 0;   // 0 for directories
};

// The state of one find-first/find-next search. The entries are taken from
// the host when the search starts.
struct DosSearch {
    std::vector<DosSearchEntry> Entries;
    size_t Next = 0;
    DosSearchEntry Found;  // the entry the last successful call gave
};

// Pattern: a path whose last part is a wildcard name ("C:\DOS\*.*").
// Gives 0 and fills s.Found, or a non-zero code when nothing is found or
// the search cannot start (no such path, no such drive).
int DosFindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& s);
int DosFindNext(DosSearch& s);

// The DOS attribute byte of a host entry (its lstat mode), as a search
// gives it (within the file services).
uint8_t AttributesOfHostEntry(const std::string& host, mode_t mode);
