// Inside the DOS file services: a host entry of a directory with the DOS
// name it has, as a lookup by name finds it (EntryInfo) and as a listing
// gives it (ListedEntry). The name tables (nametables.h) hand these out and
// the recent listings (recentlistings.h) keep what they showed. Not for
// use above platform/.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

// The entry that a name of a directory stands for.
struct EntryInfo {
    std::string Host;
    uint64_t Code = 0;      // the DOS name packed; 0 when it is no 8.3 name
    bool Reserved = false;  // the name was handed out (its entry may be gone)
    mode_t Mode = 0;
    int64_t Size = 0;
    time_t ModTime = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
    uint64_t Stamp = 0;  // StampOfStatx
    uint64_t Links = 0;  // how many names the file has
};

// One entry as a listing gives it.
struct ListedEntry {
    std::string Host;
    uint64_t Code = 0;
    mode_t Mode = 0;
    int64_t Size = 0;
    time_t ModTime = 0;
    dev_t Device = 0;
    uint64_t Ino = 0;
    uint64_t Stamp = 0;  // StampOfStatx; 0 for a listing without times
    bool MountPoint = false;
};
