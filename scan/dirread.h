// Reading one directory for the report: its bytes, its file count and the
// names of its subdirectories, sorted by character code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DirListing {
    // Subdirectory names as the file services give them (8.3, upper case),
    // in the order found, then sorted by SortDirListing. Any number.
    std::vector<std::string> Names;
    size_t Count = 0;   // always Names.size()
    int64_t Files = 0;  // entries that are neither directories nor volume labels
};

// The search pattern for a directory path of the selected drive: "C:\*.*"
// for the root "\", "C:\DOS\*.*" for "\DOS".
std::string DirectoryPattern(const std::string& path);
// The path of a subdirectory: "\DOS" below the root, "\DOS\UTIL" below "\DOS".
std::string ChildPath(const std::string& path, std::string_view name);
// Appends a subdirectory's name to a path in place (see ChildPath).
void AppendChildName(std::string& path, std::string_view name);

// Reads the directory at path (relative to the root of the selected drive,
// starting with a backslash) and gives the sum of the sizes of all its
// entries. A directory that cannot be read gives 0, no names and 0 files.
int64_t ReadDirectory(const std::string& path, DirListing& listing);
// Sorts the names ascending by character code; a prefix sorts first.
void SortDirListing(DirListing& listing);
