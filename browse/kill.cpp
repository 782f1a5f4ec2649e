// The kill command: shows the subtree of a directory as the report has it,
// asks twice, then deletes the directory with everything below it and
// rescans the drive.
#include "browse/kill.h"

#include "app/colours.h"
#include "app/state.h"
#include "browse/filedelete.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/process/process.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/gauge.h"
#include "ui/keys.h"
#include "ui/messagebox.h"

#include <algorithm>
#include <cmath>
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

// One directory being emptied: where its name ends in the walk's path, and
// its subdirectories as its one listing gave them.
struct WalkLevel {
    size_t PathLength;
    std::vector<std::string> Subdirectories;
    size_t Next = 0;
};

// The gauge is drawn again only when it shows one block more or less.
struct Gauge {
    int Total;
    long Shown = -1;
};

void AdvanceGauge(Gauge& g, int counter) {
    double total = g.Total == 0 ? 1 : g.Total;
    long blocks = std::lround(std::min(1.0, counter / total) * GaugeWidth);
    if (blocks == g.Shown) {
        if (ConPresentWanted()) ConPresent();  // a resize while the gauge stands still
        return;
    }
    g.Shown = blocks;
    ShowGauge(counter, g.Total, GaugeWidth);
    ConPresent();  // no key is awaited while deleting: nothing else shows it
}

// Erases the files of the directory at `path` (read once, with every
// attribute) and gives its subdirectories in the order found. A symlink is
// an entry of its own, never a directory, so it is erased as a link.
std::vector<std::string> EmptyOfFiles(const std::string& path) {
    std::vector<std::string> subdirectories;
    std::vector<std::string> files;
    DosSearch search;
    for (int rc = DosFindFirst(DriveText + path + "\\*.*", AttrAll, search); rc == DosOk; rc = DosFindNext(search)) {
        const DosSearchEntry& e = search.Found;
        if (e.Attr & AttrDirectory) {
            if (e.Name != "." && e.Name != "..") subdirectories.push_back(e.Name);
        } else if (!(e.Attr & AttrVolume)) {
            files.push_back(e.Name);
        }
    }
    std::string file = DriveText + path + "\\";
    const size_t base = file.size();
    for (const std::string& name : files) {
        file.resize(base);
        file += name;
        EraseFileWithRetry(file);
    }
    return subdirectories;
}

}  // namespace

void DeleteTree(const std::string& path, int& counter, int total) {
    // Only a directory below the root: never the root, never a report line.
    if (path.size() < 2 || path[0] != '\\') return;
    Gauge gauge{total};
    // One path grows and shrinks with the walk, and each level holds only
    // its own subdirectories' names: no recursion, so any depth works, and
    // memory does not grow with the square of the depth.
    std::string current = path;
    std::vector<WalkLevel> levels;
    auto enter = [&]() {
        counter++;
        AdvanceGauge(gauge, counter);
        levels.push_back(WalkLevel{current.size(), EmptyOfFiles(current)});
    };
    enter();
    while (!levels.empty()) {
        EndIfSignalled();
        WalkLevel& top = levels.back();
        if (top.Next < top.Subdirectories.size()) {
            // Each subdirectory is taken once: one that cannot be removed is
            // passed over, never searched for again.
            current.resize(top.PathLength);
            current += '\\';
            current += top.Subdirectories[top.Next++];
            enter();
            continue;
        }
        current.resize(top.PathLength);
        DosRemoveDirectory(DriveText + current);
        levels.pop_back();
    }
}

void ShowSubtreeListing(int first, int next) {
    ConTextColour(Colour(BarFg));
    ConTextBackground(Colour(BarBg));
    const int y = ConWhereY();
    int top = first;
    do {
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
        if (LastKey == ScanUp) top--;
        if (LastKey == ScanDown) top++;
        if (top > next - ListingRows) top = next - ListingRows;
        if (top < first) top = first;
    } while (LastKey != KeyEsc && LastKey != KeyStar);
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
}

void KillDirectory(int line, bool& redraw) {
    redraw = false;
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

    int m = line + 1;
    while (IsBelow(LinePathOf(m), path)) m++;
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
        DeleteTree(path, counter, m - line);
        redraw = true;
        ReleaseReportLines();
        ScanDrive();
    }

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    SetMainArea();
    LastKey = ' ';
    ConTextColour(Colour(ScreenFg));
    ConTextBackground(Colour(ScreenBg));
}
