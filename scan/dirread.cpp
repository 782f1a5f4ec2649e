#include "scan/dirread.h"

#include "app/state.h"
#include "platform/dosfs.h"

#include <algorithm>

std::string DirectoryPattern(const std::string& path) {
    if (path == "\\") return DriveText + path + "*.*";
    return DriveText + path + "\\*.*";
}

void AppendChildName(std::string& path, std::string_view name) {
    if (path != "\\") path += '\\';
    path += name;
}

std::string ChildPath(const std::string& path, std::string_view name) {
    std::string child = path;
    AppendChildName(child, name);
    return child;
}

int64_t ReadDirectory(const std::string& path, DirListing& listing) {
    int64_t bytes = 0;
    listing.Names.clear();
    listing.Count = 0;
    listing.Files = 0;
    DosSearch search;
    // The first failing find ends the pass, whatever its reason: a directory
    // that cannot be read, or that went away, reads as an empty one.
    for (int rc = DosFindFirst(DirectoryPattern(path), AttrAll, search); rc == DosOk; rc = DosFindNext(search)) {
        const DosSearchEntry& e = search.Found;
        bytes += e.Size;
        if (e.Attr & AttrDirectory) {
            if (e.Name != "." && e.Name != "..") listing.Names.push_back(e.Name);
        } else if (!(e.Attr & AttrVolume)) {
            listing.Files++;
        }
    }
    listing.Count = listing.Names.size();
    return bytes;
}

void SortDirListing(DirListing& listing) {
    // By character code, a prefix first, no case folding: A < A.B < AB,
    // 1994 < ALPHA, ZETA < _TEMP. std::string compares its bytes as unsigned
    // characters, so codes above 127 sort last. Equal names keep their order.
    std::stable_sort(listing.Names.begin(), listing.Names.end());
    listing.Count = listing.Names.size();
}
