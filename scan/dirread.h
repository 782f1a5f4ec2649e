// Reading one directory for the report: its bytes, its file count and the
// names of its subdirectories, sorted by character code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DirListing {
    // Subdirectory names as the file services give them (8.3, upper case),
    // in the order found, then sorted by SortDirListing. Any number.
    std::vector<std::string> Names;
    // Their handles in the drive's tree walk (DosTreeBegin), in the same
    // order, when the directory was read by ReadDirectoryAt; else empty.
    std::vector<uint32_t> Dirs;
    size_t Count = 0;   // always Names.size()
    int64_t Files = 0;  // entries that are neither directories nor volume labels
};

// Reads a directory of the current tree walk (DosTreeBegin), by its handle,
// and gives the sum of the sizes of all its entries. A directory that
// cannot be read gives 0, no names and 0 files.
uint64_t ReadDirectoryAt(uint32_t dir, DirListing& listing);
// Sorts the names ascending by character code; a prefix sorts first. The
// handles, when there are any, keep going with their names.
void SortDirListing(DirListing& listing);
