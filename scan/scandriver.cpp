#include "scan/reportheader.h"
#include "scan/scandriver.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "scan/diskscan.h"
#include "scan/linetable.h"
#include "scan/memscan.h"
#include "scan/treeline.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/gauge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
constexpr int BoxX1 = 5, BoxY1 = 17, BoxX2 = 75, BoxY2 = 23;
constexpr int GaugeWidth = 60;
}  // namespace

namespace {

// The gauge as last drawn: drawing it again with as many full blocks, where
// nothing has changed since, would change nothing (a scan asks once per
// directory, the gauge moves at most 60 times).
struct DrawnGauge {
    bool Valid = false;
    long Blocks = 0;
    ConWindowRect Window{};
    int X = 0, Y = 0;
    uint8_t Cells[ScreenColumns * 2];
};
DrawnGauge Drawn;

long BlocksOf(double done, double total) {
    if (total == 0) total = 1;
    double n = std::round(GaugeWidth * done / total);
    return n > 0 ? long(std::min(n, 78.0)) : 0;
}

bool SameWindow(const ConWindowRect& a, const ConWindowRect& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

}  // namespace

void ShowScanGauge(double done, double total) {
    ConWindowRect window = ConCurrentWindow();
    int row = window.Y1 + ConWhereY() - 1;
    if (row < 1 || row > ScreenRows) {
        ShowGauge(done, total, GaugeWidth);
        return;
    }
    uint8_t* cells = &ScreenCells[(row - 1) * ScreenColumns * 2];
    long blocks = BlocksOf(done, total);
    if (Drawn.Valid && Drawn.Blocks == blocks && SameWindow(Drawn.Window, window) && Drawn.X == ConWhereX() &&
        Drawn.Y == ConWhereY() && std::memcmp(Drawn.Cells, cells, sizeof Drawn.Cells) == 0) {
        if (ConPresentWanted()) ConPresent();
        return;
    }
    uint8_t before[ScreenColumns * 2];
    std::memcpy(before, cells, sizeof before);
    ShowGauge(done, total, GaugeWidth);
    Drawn.Valid = true;
    Drawn.Blocks = blocks;
    Drawn.Window = window;
    Drawn.X = ConWhereX();
    Drawn.Y = ConWhereY();
    std::memcpy(Drawn.Cells, cells, sizeof Drawn.Cells);
    // A resize during a long scan is seen at once, not when the gauge
    // next moves.
    if (std::memcmp(before, cells, sizeof before) != 0 || ConPresentWanted()) ConPresent();
}

void ScanDrive(const TreeWalkSettings& walkSettings) {
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentred("Scanning file and directory structure on " + DriveText);
    ConWriteLn();
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
    Drawn.Valid = false;  // the colours may be others than the last scan's
    ShowScanGauge(0, 100);
    ScannedBytes = 0;
    int64_t freeBytes = DosFreeSpace(SelectedDrive);
    int64_t totalBytes = DosTotalSpace(SelectedDrive);
    // Space queries that fail give -1; the gauge then runs against 0, which
    // it treats as 1.
    UsedBytes = (freeBytes < 0 || totalBytes < 0 || totalBytes < freeBytes) ? 0 : totalBytes - freeBytes;
    EmptyLineTable();

    {
        // A drive that cannot be read at all still gets its root's line, empty.
        DosTreeWalk walk(SelectedDrive, walkSettings);
        uint32_t rootDir = walk.Root();
        DirNode* root = nullptr;
        if (UseMemoryBuffer) {
            BuildDirTree(walk, root, "ROOT", rootDir, ShowScanGauge);
            ShowScanGauge(double(UsedBytes), double(UsedBytes));
        }
        AddReportHeader();
        SetAllLastChildFlags();
        if (UseMemoryBuffer) {
            LayoutDirTree(root, 0, OnlyChild, 0);
            FreeDirTree(root);
        } else {
            ConGotoXY(2, 4);
            ConWrite("One Moment...");
            ConPresent();  // until the root's line is made and the gauge first moves
            LayoutFromDisk(walk, "\\", 0, OnlyChild, rootDir, ShowScanGauge);
        }
    }  // the walk ends with the tree: its threads and descriptors go
    AddReportFooter();
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(DialogBg), saved);
}
