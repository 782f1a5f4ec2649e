// Find-first / find-next over a host directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// What an entry of a saved scan may leave unknown (DosSearchEntry::Unknown):
// the file there did not carry it. A host entry knows everything.
enum : uint8_t { UnknownSize = 1, UnknownTime = 2, UnknownAttr = 4 };

// One entry of a directory search.
struct DosSearchEntry {
    std::string Name;   // 8.3, upper case ("." and ".." as they are)
    uint8_t Attr = 0;
    uint32_t Time = 0;  // packed as PackDateTime packs it (dostime.h)
    int64_t Size = 0;   // 0 for directories
    uint8_t Unknown = 0;  // Unknown* bits: shown blank, never as a made-up value
};

// One entry as a search keeps it until it is found: the name packed.
struct DosSearchRecord {
    uint64_t Code;  // the 8.3 name packed ("." and ".." have codes of their own)
    int64_t Size;
    uint32_t Time;
    uint8_t Attr;
    uint8_t Unknown;  // Unknown* bits
};

// The state of one find-first/find-next search. The entries are taken from
// the host when the search starts.
struct DosSearch {
    std::vector<DosSearchRecord> Entries;
    size_t Next = 0;
    DosSearchEntry Found;  // the entry the last successful call gave
};

// Pattern: a path whose last part is a wildcard name ("C:\DOS\*.*").
// Gives 0 and fills s.Found, or a non-zero code when nothing is found or
// the search cannot start (no such path, no such drive).
int DosFindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& s);
int DosFindNext(DosSearch& s);

// Lets go of what the services keep of the directories listed lately (what
// a command checks its entries against, the host reader's buffers) and
// gives the memory freed back to the host: for a window that listed a large
// directory, as it closes. The names handed out stay.
void DosReleaseListings();

// The DOS attribute byte of a host entry (its lstat mode), as a search
// gives it (within the file services).
uint8_t AttributesOfHostEntry(const std::string& host, mode_t mode);
