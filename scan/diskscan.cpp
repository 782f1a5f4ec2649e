#include "scan/diskscan.h"

#include "platform/dosfs/dostypes.h"
#include "scan/dirread.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"

#include <string_view>
#include <vector>

namespace {

struct DiskLevel {
    DirListing Listing;  // supplies the names and handles of the subdirectories still to lay out
    int Depth = 0;
    size_t Next = 0;
    int Line = 0;
    // What its line needs to be made again once its total is known.
    int Position = 0;
    std::string Name;
    uint64_t Own = 0;
    uint64_t Total = 0;
};

// Reads the directory, adds its line and opens its level.
void EnterDirectory(std::vector<DiskLevel>& levels, std::string_view name, int depth, int position, uint32_t dir,
                    int parentLine) {
    levels.emplace_back();
    DiskLevel& level = levels.back();
    level.Depth = depth;
    uint64_t bytes = ReadDirectoryAt(dir, level.Listing);
    SortDirListing(level.Listing);
    bool isRoot = parentLine == 0;
    bool hasSubdirectories = level.Listing.Count > 0;
    std::string_view shown = isRoot ? std::string_view("ROOT") : name;
    if (hasSubdirectories) {
        level.Position = position;
        level.Name = shown;
    }
    level.Own = bytes;
    level.Total = bytes;
    // With subdirectories the & Below shown until the subtree is done is
    // the directory's own: the line has its final length from the start.
    std::string line = FormatTreeLine(depth, position, shown, bytes, hasSubdirectories, double(bytes),
                                      level.Listing.Files);
    ScannedBytes = AddSizes(ScannedBytes, bytes);
    ShowScanGauge(double(ScannedBytes), double(UsedBytes));
    if (isRoot) {
        level.Line = LineCount;
        AddReportLine(line, "*");
    } else {
        level.Line = AddDirectoryLine(line, parentLine, name);
    }
    BeginChildren(depth);
}

}  // namespace

void LayoutFromDisk(const std::string& name, int depth, int position, uint32_t dir) {
    std::vector<DiskLevel> levels;
    EnterDirectory(levels, name, depth, position, dir, 0);
    while (!levels.empty()) {
        DiskLevel& top = levels.back();
        if (top.Next == top.Listing.Count) {
            if (top.Listing.Count > 0) {
                ReplaceLineText(top.Line, FormatTreeLine(top.Depth, top.Position, top.Name, top.Own, true,
                                                         double(top.Total), top.Listing.Files));
            }
            uint64_t done = top.Total;
            levels.pop_back();
            if (!levels.empty()) levels.back().Total = AddSizes(levels.back().Total, done);
            continue;
        }
        size_t i = top.Next++;
        int childDepth = top.Depth + 1;
        int childPosition = StepToChild(top.Depth, i + 1, top.Listing.Count);
        std::string childName = top.Listing.Names[i];  // the level vector may move
        uint32_t childDir = top.Listing.Dirs[i];
        int parentLine = top.Line;
        EnterDirectory(levels, childName, childDepth, childPosition, childDir, parentLine);
    }
}
