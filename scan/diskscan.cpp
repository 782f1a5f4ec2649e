#include "scan/diskscan.h"

#include "platform/dosfs/dostypes.h"
#include "scan/linetable.h"
#include "scan/scanwatch.h"
#include "scan/treeline.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

struct DiskLevel {
    TreeDir Read;  // supplies the names and handles of the subdirectories still to lay out
    int64_t Files = 0;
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
// The levels below the current one stay made, so that each level's reading
// buffers serve every directory read at that depth.
void EnterDirectory(DosTreeWalk& walk, std::vector<DiskLevel>& levels, size_t& used, std::string_view name, int depth,
                    int position, uint32_t dir, int parentLine, ShowGaugeFn showGauge) {
    if (used == levels.size()) levels.emplace_back();
    DiskLevel& level = levels[used++];
    level.Next = 0;
    level.Name.clear();
    level.Depth = depth;
    WatchScan(walk, dir);
    walk.Read(dir, level.Read);
    ScannedDirs++;
    ScannedFiles += level.Read.Files;
    uint64_t bytes = level.Read.Bytes;
    level.Files = int64_t(std::min<uint64_t>(level.Read.Files, uint64_t(INT64_MAX)));
    bool isRoot = parentLine == 0;
    bool hasSubdirectories = !level.Read.Subdirs.empty();
    std::string_view shown = isRoot ? std::string_view("ROOT") : name;
    if (hasSubdirectories) {
        level.Position = position;
        level.Name = shown;
    }
    level.Own = bytes;
    level.Total = bytes;
    // With subdirectories the & Below shown until the subtree is done is
    // the directory's own: the line has its final length from the start.
    static std::string line;  // its room kept from one line to the next
    FormatTreeLineInto(line, depth, position, shown, bytes, hasSubdirectories, double(bytes), level.Files);
    ScannedBytes = AddSizes(ScannedBytes, bytes);
    showGauge(double(ScannedBytes), double(UsedBytes));
    if (isRoot) {
        level.Line = LineCount;
        AddReportLine(line, "*");
    } else {
        level.Line = AddDirectoryLine(line, parentLine, name);
    }
    MarkLineUnread(level.Line, level.Read.ReadError, level.Read.ReadInPart);
    BeginChildren(depth);
}

}  // namespace

void LayoutFromDisk(DosTreeWalk& walk, const std::string& name, int depth, int position, uint32_t dir,
                    ShowGaugeFn showGauge) {
    std::vector<DiskLevel> levels;
    size_t used = 0;
    EnterDirectory(walk, levels, used, name, depth, position, dir, 0, showGauge);
    while (used > 0) {
        DiskLevel& top = levels[used - 1];
        size_t count = top.Read.Subdirs.size();
        if (top.Next == count) {
            if (count > 0) {
                static std::string line;
                FormatTreeLineInto(line, top.Depth, top.Position, top.Name, top.Own, true, double(top.Total),
                                   top.Files);
                ReplaceLineText(top.Line, line);
            }
            uint64_t done = top.Total;
            top.Read.Empty();
            used--;
            if (used > 0) levels[used - 1].Total = AddSizes(levels[used - 1].Total, done);
            continue;
        }
        size_t i = top.Next++;
        int childDepth = top.Depth + 1;
        int childPosition = StepToChild(top.Depth, i + 1, count);
        const TreeSubdir& child = top.Read.Subdirs[i];
        char room[12];  // the level vector may move: the name is kept apart
        std::string_view childName = TreeDir::NameOf(child, room);
        uint32_t childDir = child.Dir;
        int parentLine = top.Line;
        EnterDirectory(walk, levels, used, childName, childDepth, childPosition, childDir, parentLine, showGauge);
    }
}
