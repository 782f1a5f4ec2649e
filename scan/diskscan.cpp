#include "scan/diskscan.h"

#include "app/state.h"
#include "platform/dosfs/dostypes.h"
#include "scan/dirread.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {


struct SumLevel {
    DirListing Listing;
    size_t Next = 0;
    uint64_t Total = 0;
    size_t Slot = 0;  // its place in the totals, when it has subdirectories
};

// The totals of the subtree below dir, walked depth first; each directory
// with subdirectories gets its slot in `totals` (when given) as it is met.
uint64_t SumSubtree(uint32_t dir, DiskTotals* totals, size_t* met = nullptr) {
    std::vector<SumLevel> levels;
    auto enter = [&](uint32_t d) {
        if (met) ++*met;
        levels.emplace_back();
        SumLevel& level = levels.back();
        level.Total = ReadDirectoryAt(d, level.Listing);
        SortDirListing(level.Listing);
        if (totals && level.Listing.Count > 0) {
            level.Slot = totals->Dirs.size();
            totals->Dirs.push_back(d);
            totals->Below.push_back(0);
        }
    };
    enter(dir);
    uint64_t total = 0;
    while (!levels.empty()) {
        SumLevel& top = levels.back();
        if (top.Next == top.Listing.Count) {
            uint64_t done = top.Total;
            if (totals && top.Listing.Count > 0) totals->Below[top.Slot] = done;
            levels.pop_back();
            if (levels.empty()) {
                total = done;
            } else {
                levels.back().Total = AddSizes(levels.back().Total, done);
            }
            continue;
        }
        enter(top.Listing.Dirs[top.Next++]);
    }
    return total;
}

struct DiskLevel {
    DirListing Listing;  // supplies the names and handles of the subdirectories still to lay out
    int Depth = 0;
    size_t Next = 0;
    int Line = 0;
    // For a directory the first walk did not see: what its line needs to
    // be made again once the walk below it has found its total.
    bool Unknown = false;
    int Position = 0;
    std::string Name;
    uint64_t Own = 0;
    uint64_t Total = 0;
};

// Finds the first walk's total of a directory: at the next place in walk
// order, or (the drive changed between the walks) wherever it is.
class TotalsCursor {
public:
    explicit TotalsCursor(const DiskTotals& t) : Totals(t) {}
    bool Find(uint32_t dir, uint64_t& below) {
        if (Next < Totals.Dirs.size() && Totals.Dirs[Next] == dir) {
            below = Totals.Below[Next++];
            return true;
        }
        if (Index.empty()) {
            for (size_t i = 0; i < Totals.Dirs.size(); i++) Index.emplace(Totals.Dirs[i], i);
        }
        auto it = Index.find(dir);
        if (it == Index.end()) return false;
        Next = it->second + 1;
        below = Totals.Below[it->second];
        return true;
    }

private:
    const DiskTotals& Totals;
    size_t Next = 0;
    std::unordered_map<uint32_t, size_t> Index;
};

// Reads the directory, adds its line and opens its level.
void EnterDirectory(std::vector<DiskLevel>& levels, TotalsCursor& totals, std::string_view name, int depth,
                    int position, uint32_t dir, int parentLine) {
    levels.emplace_back();
    DiskLevel& level = levels.back();
    level.Depth = depth;
    uint64_t bytes = ReadDirectoryAt(dir, level.Listing);
    SortDirListing(level.Listing);
    bool isRoot = parentLine == 0;
    bool hasSubdirectories = level.Listing.Count > 0;
    std::string_view shown = isRoot ? std::string_view("ROOT") : name;
    uint64_t below = bytes;
    if (hasSubdirectories && !totals.Find(dir, below)) {
        level.Unknown = true;
        level.Position = position;
        level.Name = shown;
        level.Own = bytes;
    }
    level.Total = bytes;
    std::string line = FormatTreeLine(depth, position, shown, bytes, hasSubdirectories, double(below),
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

size_t SumDiskTree(uint32_t root, DiskTotals& totals) {
    totals.Dirs.clear();
    totals.Below.clear();
    size_t met = 0;
    SumSubtree(root, &totals, &met);
    return met;
}

void LayoutFromDisk(const std::string& name, int depth, int position, uint32_t dir, const DiskTotals& totals) {
    TotalsCursor cursor(totals);
    std::vector<DiskLevel> levels;
    EnterDirectory(levels, cursor, name, depth, position, dir, 0);
    while (!levels.empty()) {
        DiskLevel& top = levels.back();
        if (top.Next == top.Listing.Count) {
            if (top.Unknown) {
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
        EnterDirectory(levels, cursor, childName, childDepth, childPosition, childDir, parentLine);
    }
}
