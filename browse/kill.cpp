// The kill command: shows the subtree of a directory as the report has it,
// asks twice, then deletes the directory with everything below it and
// rescans the drive.
#include "browse/kill.h"

#include "browse/leftbox.h"
#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/treeremove.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/gauge.h"
#include "ui/gaugepacer.h"
#include "ui/keys.h"
#include "ui/listscroll.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

constexpr int BoxX1 = 11, BoxY1 = 3, BoxX2 = 78, BoxY2 = 22;
constexpr int InsideX1 = 12, InsideY1 = 4, InsideX2 = 77, InsideY2 = 21;
constexpr int InsideWidth = InsideX2 - InsideX1 + 1;
constexpr int ListingRows = 9;
constexpr int GaugeWidth = 40;

// True when `path` lies below `dir`: it begins with dir and a backslash, so
// that \DOSX is not below \DOS.
bool IsBelow(std::string_view path, std::string_view dir) {
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '\\';
}

// The walk's gauge: one step for each directory reached. No key is read
// while deleting, so the pacer alone shows the screen.
struct WalkGauge {
    GaugePacer Gauge;
    int Total;
    int* Counter;
};

void Reached(void* context) {
    auto* g = static_cast<WalkGauge*>(context);
    ++*g->Counter;
    StepGauge(g->Gauge, *g->Counter, g->Total);
}

// Whether a line is a directory the kill may take: below the root, not a
// report line.
bool IsKillable(int line) {
    const std::string path = LinePathOf(line);
    return path.size() >= 2 && path[0] == '\\';
}

// The subtree as the report lists it: each line's name and the index of
// its parent line within the run.
std::vector<ListedTreeDir> ListedSubtree(int first, int next) {
    std::vector<ListedTreeDir> dirs;
    dirs.reserve(size_t(std::max(next - first, 1)));
    dirs.push_back(ListedTreeDir{-1, std::string(LineNameOf(first))});
    // Lines given their whole path (not a scan's) find their parent by it.
    std::unordered_map<std::string, int32_t> byPath;
    for (int j = first + 1; j < next; j++) {
        const ReportLine& slot = LineSlot(j);
        int32_t parent = -1;
        if (slot.Parent >= first && slot.Parent < j) {
            parent = slot.Parent - first;
        } else if (slot.Parent == GivenPath) {
            if (byPath.empty()) {
                for (int k = first; k < j; k++) byPath[LinePathOf(k)] = k - first;
            }
            std::string path = LinePathOf(j);
            auto found = byPath.find(path.substr(0, path.rfind('\\')));
            if (found != byPath.end()) parent = found->second;
            byPath[path] = j - first;
        }
        if (parent < 0) break;  // never in a scan's report: the run ends here
        dirs.push_back(ListedTreeDir{parent, std::string(LineNameOf(j))});
    }
    return dirs;
}

}  // namespace

const ListScroller KillListingScroll{ListingRows, 0, false, 0};

int SubtreeEnd(int line) {
    // A scan's lines hold their parent line: the run below `line` goes on
    // while each line's parent lies within it, whatever the depth.
    std::string path;
    int m = line + 1;
    for (;; m++) {
        const ReportLine& slot = LineSlot(m);
        if (!slot.LineText) break;
        if (slot.Parent == GivenPath) {
            if (path.empty()) path = LinePathOf(line);
            if (!IsBelow(LinePathOf(m), path)) break;
        } else if (slot.Parent < line) {
            break;
        }
    }
    return m;
}

void DeleteTree(int first, int next, int& counter, int total, TreeRemoval& left) {
    left = TreeRemoval{};
    // Only a directory below the root: never the root, never a report line.
    if (!IsKillable(first) || next <= first) return;
    WalkGauge gauge{GaugePacer{GaugeWidth}, total, &counter};
    DosRemoveListedTree(DriveText + LinePathOf(first), ListedSubtree(first, next), Reached, &gauge, left);
}

void ShowSubtreeListing(int first, int next) {
    ConTextColour(Colour(BarFg));
    ConTextBackground(Colour(BarBg));
    const int y = ConWhereY();
    int shown = 1;  // the subtree's line on the listing's first row, 1 for `first`
    do {
        const int top = first + shown - 1;
        int last = std::min(top + ListingRows - 1, next - 1);
        ConGotoXY(3, y);
        for (int i = top; i <= last; i++) {
            ConGotoXY(3, ConWhereY());
            // Padded, so a line written over another covers it whole.
            std::string text(LineTextOf(i));
            if (text.size() < LineTextWidth) text.append(LineTextWidth - text.size(), ' ');
            ConWriteLn(text);
        }
        ConTextColour(Colour(WarningFg));
        ConTextBackground(Colour(WarningBg));
        ConGotoXY(1, y);
        ConWrite(top > first ? "\x1E\x1E" : "  ");
        ConGotoXY(1, y + ListingRows - 1);
        ConWrite(last <= next - 2 ? "\x1F\x1F" : "  ");
        ConTextColour(Colour(BarFg));
        ConTextBackground(Colour(BarBg));

        // Keys as they come: not upper-cased, an extended key's 0 does
        // nothing and its scan code acts on the next pass.
        LastKey = ConReadKey();
        ScrollListing(KillListingScroll, shown, next - first, LastKey);
    } while (LastKey != KeyEsc && LastKey != KeyStar);
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
}

void KillDirectory(int line, bool& redraw) {
    redraw = false;
    // A saved scan's directory is no directory on the host: nothing to list
    // for deleting, nothing to delete.
    if (RefuseOnSavedScan(SelectedDrive)) {
        LastKey = ' ';
        UseScreenColours();
        return;
    }
    // Nothing below the root may stay the current directory: it could not be removed.
    DosChangeDirectory(DriveText + "\\");
    const std::string path(LinePathOf(line));
    // The box is 66 wide; a longer host path keeps its end, on one row.
    const std::string shown = ShortenKeepEnd(DriveText + path, InsideWidth - 1);
    const std::string aboutTo = "About to DELETE ";

    int fg = Colour(WarningFg), bg = Colour(WarningBg);
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    ConWriteLn();
    WriteCentred(aboutTo + ShortenKeepEnd(DriveText + path, InsideWidth - 1 - aboutTo.size()));
    WriteCentred("including ALL of it's files and subdirectories.");
    WriteCentred("Look through this listing first!");
    ConWriteLn();
    WriteCentred("- To do the delete press \"*\", or ESC to abort -");
    ConWriteLn();
    WriteCentred(shown);

    const int m = SubtreeEnd(line);
    ShowSubtreeListing(line, m);

    ConTextColour(fg);
    ConTextBackground(bg);
    for (int row : {2, 3, 4, 6}) {
        ConGotoXY(1, row);
        ConClearEol();
    }
    ConGotoXY(1, 3);
    WriteCentredNoBreak("Now Deleting, One Moment Please...");

    if (LastKey == KeyStar &&
        MessageBox("> > > ARE YOU SURE? < < <", "You are about to DELETE a lot of files!", true)) {
        ConWindow(InsideX1, InsideY1, InsideX2, InsideY2);
        ConGotoXY(1, 5);
        ShowGauge(0, m - line, GaugeWidth);
        int counter = 0;
        TreeRemoval left;
        DeleteTree(line, m, counter, m - line, left);
        redraw = true;
        ReleaseReportLines();
        ScanDrive();
        // Over the fresh report, which shows what stayed.
        if (left.FilesLeft || left.DirsLeft) {
            ShowWhatWasLeft(left.FirstPath.empty() ? DriveText + path : left.FirstPath, left.FirstReason, left.MoreLeft,
                            left.OtherCauses);
        }
    }

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
}
