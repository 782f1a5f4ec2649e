// Reading a drive's whole tree for the report, one directory at a time, in
// the order of the report's walk: depth first, each directory's
// subdirectories by DOS name. Each directory is opened through its
// parent's descriptor (or from the drive's held root), never through a
// symlink or into another mount. Worker threads may read ahead of the walk
// (DORVA_READAHEAD=0 turns that off); the walk sees the same directories
// either way. A handle that names no directory is NoDir (dostypes.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DosTreeDir {
    uint64_t Bytes = 0;  // every entry's size, summed without overflow (it saturates)
    uint64_t Files = 0;  // entries that are not directories
    std::vector<std::string> Names;  // the subdirectories' DOS names, by character code
    std::vector<uint32_t> Dirs;      // their handles, in the same order
};
// Starts a walk over a drive: 0 and the handle of its root, or 15 or 21.
int DosTreeBegin(int drive, uint32_t& root);
// Reads a directory of the walk; one that cannot be read, or a mount
// point, reads as empty.
void DosTreeRead(uint32_t dir, DosTreeDir& out);
void DosTreeEnd();
