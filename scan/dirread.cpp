#include "scan/dirread.h"

#include "app/state.h"
#include "platform/dosfs/dosfs.h"

#include <algorithm>
#include <numeric>

std::string DirectoryPattern(const std::string& path) {
    if (path == "\\") return DriveText + path + "*.*";
    return DriveText + path + "\\*.*";
}

std::string ChildPath(const std::string& path, std::string_view name) {
    std::string child = path;
    if (child != "\\") child += '\\';
    child += name;
    return child;
}

uint64_t ReadDirectory(const std::string& path, DirListing& listing) {
    uint64_t bytes = 0;
    listing.Names.clear();
    listing.Dirs.clear();
    listing.Count = 0;
    listing.Files = 0;
    DosSearch search;
    // The first failing find ends the pass, whatever its reason: a directory
    // that cannot be read, or that went away, reads as an empty one.
    for (int rc = DosFindFirst(DirectoryPattern(path), AttrAll, search); rc == DosOk; rc = DosFindNext(search)) {
        const DosSearchEntry& e = search.Found;
        bytes = AddSizes(bytes, uint64_t(std::max<int64_t>(e.Size, 0)));
        if (e.Attr & AttrDirectory) {
            if (e.Name != "." && e.Name != "..") listing.Names.push_back(e.Name);
        } else if (!(e.Attr & AttrVolume)) {
            listing.Files++;
        }
    }
    listing.Count = listing.Names.size();
    return bytes;
}

uint64_t ReadDirectoryAt(uint32_t dir, DirListing& listing) {
    DosTreeDir read;
    DosTreeRead(dir, read);
    listing.Names = std::move(read.Names);
    listing.Dirs = std::move(read.Dirs);
    listing.Count = listing.Names.size();
    listing.Files = int64_t(std::min<uint64_t>(read.Files, uint64_t(INT64_MAX)));
    return read.Bytes;
}

void SortDirListing(DirListing& listing) {
    // By character code, a prefix first, no case folding: A < A.B < AB,
    // 1994 < ALPHA, ZETA < _TEMP. std::string compares its bytes as unsigned
    // characters, so codes above 127 sort last. Equal names keep their order.
    listing.Count = listing.Names.size();
    if (std::is_sorted(listing.Names.begin(), listing.Names.end())) return;
    if (listing.Dirs.size() != listing.Names.size()) {
        std::stable_sort(listing.Names.begin(), listing.Names.end());
        return;
    }
    std::vector<size_t> order(listing.Names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return listing.Names[a] < listing.Names[b]; });
    std::vector<std::string> names;
    std::vector<uint32_t> dirs;
    names.reserve(order.size());
    dirs.reserve(order.size());
    for (size_t i : order) {
        names.push_back(std::move(listing.Names[i]));
        dirs.push_back(listing.Dirs[i]);
    }
    listing.Names = std::move(names);
    listing.Dirs = std::move(dirs);
}
