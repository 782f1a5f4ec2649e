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
#include "scan/scanwatch.h"
#include "scan/treeline.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/gaugepacer.h"

#include <string>

namespace {
constexpr int BoxX1 = 5, BoxY1 = 17, BoxX2 = 75, BoxY2 = 23;
constexpr int GaugeWidth = 60;

// A scan steps its gauge once a directory; it moves at most 60 times. The
// scan reads no keys, so the pacer alone shows the screen.
GaugePacer ScanGauge{GaugeWidth};

}  // namespace

void ShowScanGauge(double done, double total) { StepGauge(ScanGauge, done, total); }

void ScanDrive(const TreeWalkSettings& walkSettings) {
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentred("Scanning file and directory structure on " + DriveText);
    ConWriteLn();
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
    ForgetGauge(ScanGauge);  // the colours may be others than the last scan's
    ShowScanGauge(0, 100);
    ScannedBytes = 0;
    BeginScanWatch();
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
