#include "browse/mainview.h"

#include "state/colours.h"
#include "state/state.h"
#include "browse/filelist.h"
#include "browse/find.h"
#include "browse/kill.h"
#include "drives/driveselect.h"
#include "platform/console/console.h"
#include "platform/host/readfailure.h"
#include "platform/host/sizecount.h"
#include "report/printdialog.h"
#include "scan/linetable.h"
#include "scan/scandriver.h"
#include "shell/shelltodos.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/help.h"
#include "ui/hostnote.h"
#include "ui/keys.h"
#include "ui/listscroll.h"
#include "ui/messagebox.h"

#include <string>

namespace {

const char* const CommandLine =
    " DORVA 2.4 \xB3 F1-Help  K-Kill  N-New Drive  P-Print  F-Find  ENTER-View  ESC-Quit";

struct ViewState {
    int TopLine = 1;         // the line on the first row now
    ListPlace Target{1, 6};  // where the keys put the list; the rows follow
    bool RedrawWanted = true;
};

void WriteListRow(int row, int line) {
    ConGotoXY(1, row);
    ConWrite(std::string(LineTextOf(line)));
}

// The 24 list rows from line `top` on; rows past the last line stay blank.
void WriteAllRows(int top) {
    for (int r = 1; r <= 24; r++) {
        ConGotoXY(1, r);
        ConClearEol();
        if (top + r - 1 <= LastLine()) WriteListRow(r, top + r - 1);
    }
}

void Redraw(ViewState& v) {
    v.RedrawWanted = false;
    UseScreenColours();
    ConWindow(1, 1, 80, 25);
    ConClearWindow();
    ConTextColour(Colour(StatusFg));
    ConTextBackground(Colour(StatusBg));
    ConGotoXY(1, 1);
    ConWrite(CommandLine);
    UseScreenColours();
    SetMainArea();
    WriteAllRows(v.TopLine);
}

// "N": another drive, scanned at once; Esc in the selection keeps everything.
void NewDrive(ViewState& v) {
    int drive = SelectDrive();
    if (drive == 0) return;
    v.RedrawWanted = true;
    SelectedDrive = drive;
    ReleaseReportLines();
    ScanDrive();
    v.Target = ListPlace{1, 6};
    v.TopLine = 1;
}

// The root line and the report lines stand for the root directory.
std::string DosPathOfLine(int line) {
    std::string path(LinePathOf(line));
    return path == "*" ? DriveText + "\\" : DriveText + path;
}

// What row 26 and the title add to a line's host path: why its directory
// was not read whole; on the root's and the report's own lines, how many
// directories of the drive were not.
std::string ReadRemarkOfLine(int line) {
    const ReportLine& slot = LineSlot(line);
    if (slot.ReadError) return ReadFailureText(slot.ReadError, slot.ReadInPart);
    if (LinePathOf(line) != "*") return std::string();
    int unread = UnreadLineCount();
    std::string remark;
    if (unread > 0) {
        remark = std::to_string(unread) + (unread == 1 ? " directory" : " directories") + " could not be read in full";
    }
    // Lengths are what the report always counted; the other count is said
    // where the whole drive's figures are.
    if (CountsAllocated()) remark += std::string(remark.empty() ? "" : "; ") + "sizes are disk usage";
    return remark;
}

void KillCommand(ViewState& v) {
    int current = v.TopLine + v.Target.Bar - 1;
    if (LinePathOf(current) == "*") {
        MessageBox("Sorry, but you cannot \"KILL\" the", "root, or any report line.", false);
    } else {
        KillDirectory(current, v.RedrawWanted);
    }
}

// Moves the bar as `key` asks and brings it back onto the screen. Moves
// of less than a screen scroll the rows that stay; a jump of a screen or
// more (End, Home, a find far away) writes the 24 rows at once, as the
// row-by-row scrolling would have left them, so that it costs the same on
// any report.
void MoveAndScroll(ViewState& v, uint8_t key) {
    const int last = LastLine();
    ScrollList(MainViewScroll, v.Target, last, key);
    UseScreenColours();
    if (v.Target.Top - v.TopLine >= 24 || v.TopLine - v.Target.Top >= 24) {
        v.TopLine = v.Target.Top;
        WriteAllRows(v.TopLine);
    }
    while (v.TopLine < v.Target.Top) {
        v.TopLine++;
        ConGotoXY(1, 1);
        ConDeleteRow();
        if (v.TopLine + 23 <= last) WriteListRow(24, v.TopLine + 23);
    }
    while (v.TopLine > v.Target.Top) {
        v.TopLine--;
        ConGotoXY(1, 1);
        ConInsertRow();
        WriteListRow(1, v.TopLine);
    }
}

}  // namespace

const ListScroller MainViewScroll{24, 23, true, 1};

void MainTreeView() {
    ViewState v;
    SetMainArea();
    do {
        if (v.RedrawWanted) Redraw(v);
        ConGotoXY(1, v.Target.Bar);
        HighlightBar(1, 80, v.Target.Bar, Colour(BarFg), Colour(BarBg));
        ShowHostNote(DosPathOfLine(v.TopLine + v.Target.Bar - 1), ReadRemarkOfLine(v.TopLine + v.Target.Bar - 1));
        LastKey = UpperKey(ConReadKey());
        ConGotoXY(1, v.Target.Bar);
        HighlightBar(1, 80, v.Target.Bar, Colour(ScreenFg), Colour(ScreenBg));
        UseScreenColours();

        // Letter commands; each sees what the one before left in LastKey.
        // A command leaves a blank there, so P (also the code of Down) never
        // moves the bar after printing.
        if (LastKey == 'P') PrintReport();
        if (LastKey == 'F') {
            int line = v.TopLine + v.Target.Bar - 1;
            FindDirectory(line);
            v.Target.Bar = line - v.TopLine + 1;  // the fit step brings it into view
        }
        if (LastKey == 'N') NewDrive(v);
        if (LastKey == 'K') KillCommand(v);
        if (LastKey == KeyEnter) DirectoryFileList(v.TopLine + v.Target.Bar - 1, v.RedrawWanted);

        if (LastKey == 0) LastKey = ConReadKey();
        // The function keys, then the moves of the bar. A typed letter
        // whose code equals a scan code acts as that key (H Up, I PgUp,
        // Q PgDn, G Home, O End, ";" F1, D F10).
        const uint8_t key = LastKey;
        switch (key) {
            case ScanF1:
                ShowHelp();
                break;
            case ScanF10:
                ShellToDos(v.TopLine + v.Target.Bar - 1, v.RedrawWanted);
                break;
            default:
                break;
        }
        MoveAndScroll(v, key);
    } while (LastKey != KeyEsc);
    ShowHostNote("");
    ConWindow(1, 1, 80, 25);
    UseScreenColours();
}
