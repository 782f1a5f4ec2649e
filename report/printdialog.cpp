// The print dialog: where the report goes and whether it keeps its line
// drawing.
#include "report/printdialog.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosdevices.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/printercause.h"
#include "report/printlines.h"
#include "report/reportfilename.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

#include <string>

namespace {

constexpr int BoxX1 = 18, BoxY1 = 5, BoxX2 = 62, BoxY2 = 15;

// Inside rows of the two options and where their labels stand.
constexpr int DestinationRow = 4, LineDrawRow = 6;
const char* const DestinationLabels[] = {" LPT1 ", " LPT2 ", " FILE "};
const int DestinationColumns[] = {16, 22, 28};
const char* const LineDrawLabels[] = {" YES(\xC9\xBA\xCD) ", " NO(/|-) "};
const int LineDrawColumns[] = {21, 32};
const char* const Pointer = "\xC4\x10";  // ─►

constexpr int DestinationLpt1 = 1, DestinationLpt2 = 2, DestinationFile = 3;
constexpr int LineDrawYes = 1;
// The dialog's two options and the one the pointer is on.
struct PrintChoice {
    int Destination = DestinationLpt1;  // or LPT2, FILE
    int LineDraw = LineDrawYes;         // or 2, NO
    int Selected = 1;                   // 1 "Print to:", 2 "Use Line Draw:"
};

int Wrap(int value, int count) {
    if (value < 1) return count;
    if (value > count) return 1;
    return value;
}

void WriteLabel(int column, int row, const char* label, bool chosen) {
    ConTextColour(Colour(DialogFg));
    ConTextBackground(Colour(chosen ? ChosenOptionBg : DialogBg));
    ConGotoXY(column, row);
    ConWrite(label);
}

void ShowChoice(const PrintChoice& choice) {
    for (int d = 0; d < 3; d++) {
        WriteLabel(DestinationColumns[d], DestinationRow, DestinationLabels[d], choice.Destination == d + 1);
    }
    for (int l = 0; l < 2; l++) WriteLabel(LineDrawColumns[l], LineDrawRow, LineDrawLabels[l], choice.LineDraw == l + 1);
}

void WritePointer(const PrintChoice& choice, const char* text) {
    ConTextColour(Colour(DialogFg));
    ConTextBackground(Colour(DialogBg));
    ConGotoXY(2, choice.Selected == 1 ? DestinationRow : LineDrawRow);
    ConWrite(text);
}

uint8_t ReadDialogKey() {
    uint8_t key = ConReadKey();
    if (key == 0) return ConReadKey();
    return UpperKey(key);
}

// Up and Down move the pointer, Left and Right change the option under
// it; every value wraps around.
void ChangeChoice(PrintChoice& choice, uint8_t key) {
    int& value = choice.Selected == 1 ? choice.Destination : choice.LineDraw;
    const int values = choice.Selected == 1 ? DestinationFile : 2;
    switch (key) {
        case ScanUp:
            choice.Selected = Wrap(choice.Selected - 1, 2);
            break;
        case ScanDown:
            choice.Selected = Wrap(choice.Selected + 1, 2);
            break;
        case ScanLeft:
            value = Wrap(value - 1, values);
            break;
        case ScanRight:
            value = Wrap(value + 1, values);
            break;
        default:
            break;
    }
}

}  // namespace

void PrintReport() {
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(DialogBg), saved);
    ConWriteLn();
    WriteCentred("--- Ready To Print ---");
    ConGotoXY(1, DestinationRow);
    ConWrite("    Print to:");
    ConGotoXY(1, LineDrawRow);
    ConWrite("    Use Line Draw:");
    ConGotoXY(1, 8);
    WriteCentredNoBreak("ENTER to Print    \x18\x19\x1A\x1B to change");

    // Every call starts afresh: LPT1, line drawing kept, pointer on "Print to:".
    PrintChoice choice;
    do {
        ShowChoice(choice);
        WritePointer(choice, Pointer);
        LastKey = ReadDialogKey();
        WritePointer(choice, "  ");
        ChangeChoice(choice, LastKey);
    } while (LastKey != KeyEnter && LastKey != KeyEsc);

    if (LastKey == KeyEnter) {
        std::string name;
        if (choice.Destination == DestinationLpt1) {
            name = "LPT1";
        } else if (choice.Destination == DestinationLpt2) {
            name = "LPT2";
        } else {
            AskReportFileName(name);
            if (name.empty()) LastKey = KeyEsc;
        }
        if (LastKey == KeyEnter) {
            int handle = -1;
            std::string first, second;
            if (PrinterCause(name, first, second)) {
                MessageBox(first, second, false);
            } else if (DeviceOfName(name) == DosDevice::None && RefuseOnSavedScanPath(name)) {
                // A report file on a saved scan's drive would be a file on no
                // disk: said as such rather than as a bad name. NUL and PRN
                // are devices there as on every drive.
            } else if (DosCreate(name, handle) != DosOk) {
                MessageBox("File Creation Error! (Bad Name?)", "", false);
            } else {
                PrintLines(handle, choice.LineDraw == LineDrawYes);
            }
        }
    }

    // Closed on the printing box's background, so the shrinking frames show on it.
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(ProgressBg), saved);
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
}
