#include "scan/dirread.h"

#include "platform/dosfs/dostree.h"

#include <algorithm>
#include <numeric>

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
