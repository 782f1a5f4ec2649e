#include "scan/diskscan.h"

#include "platform/dosfs.h"
#include "scan/dirread.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"

#include <string_view>
#include <vector>

namespace {

struct DiskLevel {
    DirListing Listing;  // supplies the names of the subdirectories still to lay out
    int Depth = 0;
    size_t Next = 0;
    size_t PathLength = 0;
};

// Reads the directory at path, adds its line and opens its level.
void EnterDirectory(std::vector<DiskLevel>& levels, const std::string& name, int depth, int position,
                    const std::string& path) {
    levels.emplace_back();
    DiskLevel& level = levels.back();
    level.Depth = depth;
    level.PathLength = path.size();
    int64_t bytes = ReadDirectory(path, level.Listing);
    SortDirListing(level.Listing);
    bool isRoot = path == "\\";
    bool hasSubdirectories = level.Listing.Count > 0;
    std::string line = FormatTreeLine(depth, position, isRoot ? std::string_view("ROOT") : std::string_view(name),
                                      bytes, hasSubdirectories, hasSubdirectories ? DiskSubtreeBytes(path) : 0.0,
                                      level.Listing.Files);
    ScannedBytes += bytes;
    ShowScanGauge(double(ScannedBytes), double(UsedBytes));
    AddReportLine(line, isRoot ? std::string_view("*") : std::string_view(path));
    BeginChildren(depth);
}

}  // namespace

void LayoutFromDisk(const std::string& name, int depth, int position, const std::string& path) {
    std::string walkPath = path;
    std::vector<DiskLevel> levels;
    EnterDirectory(levels, name, depth, position, walkPath);
    while (!levels.empty()) {
        DiskLevel& top = levels.back();
        if (top.Next == top.Listing.Count) {
            levels.pop_back();
            continue;
        }
        size_t i = top.Next++;
        int childDepth = top.Depth + 1;
        int childPosition = StepToChild(top.Depth, i + 1, top.Listing.Count);
        std::string childName = top.Listing.Names[i];  // the level vector may move
        walkPath.resize(top.PathLength);
        AppendChildName(walkPath, childName);
        EnterDirectory(levels, childName, childDepth, childPosition, walkPath);
    }
}

double DiskSubtreeBytes(const std::string& path) {
    // Every directory of the subtree is visited once; the order does not
    // matter to the sum (whole numbers, exact in a double).
    double total = 0.0;
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        DosSearch search;
        for (int rc = DosFindFirst(DirectoryPattern(dir), AttrAll, search); rc == DosOk; rc = DosFindNext(search)) {
            const DosSearchEntry& e = search.Found;
            if ((e.Attr & AttrDirectory) && e.Name != "." && e.Name != "..") {
                pending.push_back(ChildPath(dir, e.Name));
            } else {
                total = double(e.Size) + total;
            }
        }
    }
    return total;
}
