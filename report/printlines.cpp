// The output of the report: every stored line, then a form feed, while
// the printing box shows how far it has come.
#include "report/printlines.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/exitchain.h"
#include "scan/linetable.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/gaugepacer.h"
#include "ui/keys.h"
#include "ui/messagebox.h"

#include <string>

namespace {

constexpr int BoxX1 = 15, BoxY1 = 7, BoxX2 = 65, BoxY2 = 14;
constexpr int GaugeWidth = 40;

void ShowPrintingBox() {
    ConWindow(BoxX1 + 1, BoxY1 + 1, BoxX2 - 1, BoxY2 - 1);
    ConTextColour(Colour(ProgressFg));
    ConTextBackground(Colour(ProgressBg));
    ConWriteLn();
    WriteCentred("Printing... Press ESC to abort");
    ConWriteLn();
}

// Line i as it goes out: as stored, or in plain ASCII; with CR LF.
std::string PrintedLine(int i, bool lineDraw) {
    std::string text(LineTextOf(i));
    if (!lineDraw) text = AsciiLineText(text);
    text += "\r\n";
    return text;
}

}  // namespace

void PrintLines(int handle, bool lineDraw) {
    const int lines = LastLine();
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ProgressFg), Colour(ProgressBg), saved);
    bool redraw = true;
    bool halt = false;
    bool failureShown = false;
    bool haltedOnFailure = false;
    // The gauge is shown only when it moves, so a long report goes out at
    // the destination's pace, not the terminal's. The key poll below, once
    // a line, serves a display that wants the screen again meanwhile.
    GaugePacer gauge{GaugeWidth, false};
    int i = 0;
    do {
        EndIfSignalled();
        if (redraw) {
            redraw = false;
            ShowPrintingBox();
            ForgetGauge(gauge);
        }
        i++;
        StepGauge(gauge, i, lines);
        std::string out = PrintedLine(i, lineDraw);
        if (DosWrite(handle, out.data(), out.size()) != DosOk) {
            halt = MessageBox("-- PRINTING ERROR --", "Want to halt printing?", true);
            haltedOnFailure = halt;
            failureShown = true;
            redraw = true;  // the box left the text window at MainArea
        }
        if (ConKeyWaiting()) {
            LastKey = UpperKey(ConReadKey());
            if (LastKey == 0) LastKey = UpperKey(ConReadKey());
            if (LastKey == KeyEsc) halt = true;
        }
    } while (i < lines && !halt);
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ProgressFg), Colour(ProgressBg), saved);

    // The form feed goes out after a stop too, but not after the user
    // halted a printout that failed: it would only wait as long again. Its
    // failure, or a command behind a pipe that failed, is told once, unless
    // a failed line has been told already.
    const char end[] = "\f\r\n";
    int wrote = haltedOnFailure ? DosOk : DosWrite(handle, end, sizeof end - 1);
    int closed = DosClose(handle);
    if ((wrote != DosOk || closed != DosOk) && !failureShown) MessageBox("-- PRINTING ERROR --", "", false);
}
