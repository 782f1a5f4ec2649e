// Find-first over a directory of a saved scan's drive: its entries as the
// file holds them, read back from it. Within the file services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An entry of a loaded directory as a search takes it; what the file does
// not say is not known (Has* false), for the file list to leave blank.
struct LoadedSearchItem {
    std::string Name;  // the DOS name ("." and ".." as they are)
    std::string Host;  // the name the file gives it
    bool IsDir = false;
    bool HasMode = false;
    uint32_t Mode = 0;
    bool HasTime = false;
    uint32_t Time = 0;  // packed as PackDateTime packs it
    bool HasSize = false;
    int64_t Size = 0;   // 0 for directories
};

// The entries of the loaded directory the DOS names lead to from the
// drive's root, in the file's order, "." and ".." first when `withDots`
// (and it is not the root). 0, or 3 (no such directory) or 5 (the file
// cannot be read again).
int LoadedSearchItems(int drive, const std::vector<std::string>& names, bool withDots,
                      std::vector<LoadedSearchItem>& items);
