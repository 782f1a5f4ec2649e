// The drive selection screen: a box at the bottom with a scrolling list of
// the drives in use.
#include "drives/driveselect.h"

#include "state/colours.h"
#include "state/state.h"
#include "drives/drivetable.h"
#include "platform/console/console.h"
#include "platform/dosfs/drivequery.h"
#include "platform/host/cp437.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/hostnote.h"
#include "ui/keys.h"
#include "ui/listscroll.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int BoxX1 = 5, BoxY1 = 17, BoxX2 = 75, BoxY2 = 24;
constexpr int FirstListRow = 3, VisibleRows = 4;  // window rows 3 to 6
constexpr size_t EntryMax = 60;

std::string EntryText(int drive, const DriveEntry& e) {
    std::string s(1, static_cast<char>('A' + drive - 1));
    s += ": ";
    if (!e.SavedScan.empty()) {
        // The file it was read from, as the user named it; its end tells
        // most when it is long.
        const std::string from = e.SavedScan == "-" ? std::string("Standard Input") : Utf8ToCp437(e.SavedScan, '?');
        s += "Saved Scan From: ";
        return s + ShortenKeepEnd(from, EntryMax - s.size());
    }
    s += e.Removable ? "Floppy Drive " : "Hard Drive ";
    if (e.Mapped) s += "Mapped From: " + e.MappedFrom;
    return s.substr(0, EntryMax);
}

void WriteEntry(int row, const std::string& text) {
    ConGotoXY(1, row);
    ConWrite("    " + text);
}

void WriteMarkers(const std::string& up, const std::string& down) {
    ConGotoXY(1, FirstListRow);
    ConWrite(up);
    ConGotoXY(1, FirstListRow + VisibleRows - 1);
    ConWrite(down);
}

// The bar covers screen columns 9 to 70. List row b (1 to 4) is window row
// b + 2, screen row b + 19; the bar's row counts from the main area.
void Bar(int barRow, int foreground, int background) {
    HighlightBar(9, 70, barRow + 18, foreground, background);
}

void FloppyPrompt(SavedScreen& saved) {
    int fg = Colour(PromptFg), bg = Colour(PromptBg);
    OpenFramedWindow(20, 17, 60, 23, fg, bg, saved);
    ConWriteLn();
    WriteCentred("Please Insert A Floppy The Drive");
    ConWriteLn();
    WriteCentredNoBreak("-- Press Any Key --");
    ConReadKey();  // of an extended key only the leading zero
    // Closed from a frame one row taller than the one opened.
    CloseFramedWindow(20, 17, 60, 24, fg, bg, saved);
}

}  // namespace

const ListScroller DriveListScroll{VisibleRows, VisibleRows, true, 0};

int SelectDrive() {
    int fg = Colour(PromptFg), bg = Colour(PromptBg);
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    WriteCentred("Type the Letter of, or Press ENTER on the Drive to Use");

    // Rebuilt every time: a new substitution or network connection shows.
    DriveTable table;
    BuildDriveTable(table);
    FindSubstitutedDrives(table);
    if (DosNetworkInstallCheck() == 0xFF) FindNetworkDrives(table);

    std::vector<std::string> list;
    for (int d = 1; d <= 26; d++) {
        if (table.Entry[d].Exists) list.push_back(EntryText(d, table.Entry[d]));
    }
    int n = static_cast<int>(list.size());

    for (int i = 0; i < std::min(VisibleRows, n); i++) WriteEntry(FirstListRow + i, list[static_cast<size_t>(i)]);
    int top = 1;  // the list's line on the box's first row now
    // The bar starts on the third drive, as a rule the first hard disk.
    ListPlace place{1, n < 3 ? n : 3};
    const std::string up(2, static_cast<char>(30)), down(2, static_cast<char>(31));

    uint8_t key;
    for (;;) {
        WriteMarkers(top > 1 ? up : "  ", top + VisibleRows - 1 < n ? down : "  ");
        if (place.Bar > 0) Bar(place.Bar, bg, fg);
        if (place.Bar > 0) ShowHostNote(list[static_cast<size_t>(top + place.Bar - 2)].substr(0, 2) + "\\");

        key = UpperKey(ConReadKey());

        if (place.Bar > 0) Bar(place.Bar, fg, bg);
        ConTextColour(fg);
        ConTextBackground(bg);
        WriteMarkers("  ", "  ");

        bool letter = key >= 'A' && key <= 'Z';
        if (letter && !table.Entry[key - 'A' + 1].Exists) continue;
        if (key == KeyEnter) {
            if (n == 0) continue;
            key = static_cast<uint8_t>(list[static_cast<size_t>(top + place.Bar - 2)][0]);
        }
        if (key == 0) {
            // The scan code is held apart from the key, so Up (72, "H") and
            // its kind never pass for a drive letter.
            uint8_t scan = ConReadKey();
            if (n == 0) continue;
            ScrollList(DriveListScroll, place, n, scan);
            // One row at a time, as the list scrolls on the screen.
            while (top < place.Top) {
                ConGotoXY(1, FirstListRow);
                ConDeleteRow();
                top++;
                WriteEntry(FirstListRow + VisibleRows - 1, list[static_cast<size_t>(top + VisibleRows - 2)]);
            }
            while (top > place.Top) {
                ConGotoXY(1, FirstListRow);
                ConInsertRow();
                top--;
                WriteEntry(FirstListRow, list[static_cast<size_t>(top - 1)]);
            }
            continue;
        }
        if (key == KeyEsc || (key >= 'A' && key <= 'Z')) break;
    }

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    if (key == KeyEsc) return 0;

    int drive = key - 'A' + 1;
    DriveText = std::string(1, static_cast<char>(key)) + ":";
    if (table.Entry[drive].Removable) FloppyPrompt(saved);
    return drive;
}
