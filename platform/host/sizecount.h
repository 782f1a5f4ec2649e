// What a file's size is taken to be: its length, or (--disk-usage) the
// space its allocated blocks take. Chosen once at start-up, before any
// thread reads a directory.
#pragma once

#include <cstdint>

enum class SizeCount { Length, Allocated };

void SetSizeCount(SizeCount count);
// Set before the first reading and only read afterwards: the readers'
// threads see it as it was when they were started. Read inline, once for
// every entry of a scan.
extern SizeCount CountedSizeSetting;
inline SizeCount CountedSize() { return CountedSizeSetting; }
inline bool CountsAllocated() { return CountedSizeSetting == SizeCount::Allocated; }

// A file with several names, as a reading met it: counted once per walk,
// by the walk, in the order it gives out directories.
struct LinkedFile {
    uint64_t Ino = 0;
    uint64_t Device = 0;
    uint64_t Bytes = 0;
};
