// A saved scan loaded as a drive ("-f FILE"): its directories held as the
// report's walk needs them (names, sums, subdirectories), its files left
// in the file and read back when a directory is listed. Nothing on the host
// is reached through it.
#pragma once

#include "platform/dosfs/treedir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class LoadOutcome { Done, Refused, OutOfMemory };

// Reads the saved scan in `hostFile` ("-" for standard input) and maps it
// to the first free drive letter from D: on (as a directory named on the
// command line is), which `drive` gives. Refused: `error` holds
// "FILE: byte N: cause" (or "FILE: cause"). OutOfMemory: what it holds grew
// past `memoryLimit` bytes. Sizes are counted as the size setting says, so
// it is set before.
LoadOutcome LoadSavedScan(const std::string& hostFile, size_t memoryLimit, int& drive, std::string& error);

// The bytes the loaded scan holds in memory.
size_t LoadedScanBytes();

// Its directories, for the walk (dostree.cpp) and the find by host names:
// handles from 0 (the root), NoDir for none.
uint32_t LoadedRoot(int drive);
// A directory as the tree walk gives it: sums, read error, and its
// subdirectories (handles and DOS names) by DOS name.
void ReadLoadedDir(uint32_t dir, TreeDir& out);
// The path the saved scan names a directory by (its root's absolute path
// and the names below it).
std::string LoadedHostPath(uint32_t dir);
std::string_view LoadedDirName(uint32_t dir);
uint32_t LoadedParent(uint32_t dir);
uint32_t LoadedDirCount();
// The subdirectory of `dir` with the DOS name packed as `code`; NoDir.
uint32_t LoadedChildByCode(uint32_t dir, uint64_t code);
// The directory a DOS path's names lead to from the root; NoDir.
uint32_t LoadedDirOfNames(int drive, const std::vector<std::string>& names, size_t count);

// One entry of a loaded directory as a listing gives it, in the file's
// order, with its DOS name.
struct LoadedEntry {
    uint64_t Code = 0;
    std::string Host;
    bool IsDir = false;
    bool HasSize = false;
    uint64_t Size = 0;  // as the size setting counts it
    bool HasMode = false;
    uint32_t Mode = 0;
    bool HasTime = false;
    int64_t Time = 0;  // Unix seconds
};
// The entries of a loaded directory, read back from the saved scan. False
// when the file can no longer be read.
bool ListLoadedDir(uint32_t dir, std::vector<LoadedEntry>& entries);
// A directory's own modification time, when the file holds it.
bool LoadedDirTime(uint32_t dir, int64_t& time);
