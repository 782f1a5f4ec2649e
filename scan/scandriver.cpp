#include "scan/reportheader.h"
#include "scan/scandriver.h"

#include "app/colours.h"
#include "app/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "scan/diskscan.h"
#include "scan/linetable.h"
#include "scan/memscan.h"
#include "scan/treeline.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/gauge.h"

#include <cstring>
#include <string>

int64_t UsedBytes = 0;
uint64_t ScannedBytes = 0;

namespace {
constexpr int BoxX1 = 5, BoxY1 = 17, BoxX2 = 75, BoxY2 = 23;
constexpr int GaugeWidth = 60;
}  // namespace

void ShowScanGauge(double done, double total) {
    int row = ConCurrentWindow().Y1 + ConWhereY() - 1;
    if (row < 1 || row > ScreenRows) {
        ShowGauge(done, total, GaugeWidth);
        return;
    }
    uint8_t before[ScreenColumns * 2];
    uint8_t* cells = &ScreenCells[(row - 1) * ScreenColumns * 2];
    std::memcpy(before, cells, sizeof before);
    ShowGauge(done, total, GaugeWidth);
    // A resize during a long scan is seen at once, not when the gauge
    // next moves.
    if (std::memcmp(before, cells, sizeof before) != 0 || ConPresentWanted()) ConPresent();
}

void ScanDrive() {
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentred("Scanning file and directory structure on " + DriveText);
    ConWriteLn();
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
    ShowScanGauge(0, 100);
    ScannedBytes = 0;
    int64_t freeBytes = DosFreeSpace(SelectedDrive);
    int64_t totalBytes = DosTotalSpace(SelectedDrive);
    // Space queries that fail give -1; the gauge then runs against 0, which
    // it treats as 1.
    UsedBytes = (freeBytes < 0 || totalBytes < 0 || totalBytes < freeBytes) ? 0 : totalBytes - freeBytes;
    EmptyLineTable();

    // A drive that cannot be read at all still gets its root's line, empty.
    uint32_t rootDir = NoDir;
    DosTreeBegin(SelectedDrive, rootDir);
    DirNode* root = nullptr;
    if (UseMemoryBuffer) {
        ReserveReportLines(BuildDirTree(root, "ROOT", rootDir));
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
        LayoutFromDisk("\\", 0, OnlyChild, rootDir);
    }
    DosTreeEnd();
    AddReportFooter();
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(DialogBg), saved);
}
