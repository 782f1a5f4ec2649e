// The prompt for the report file's name.
#include "report/reportfilename.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "ui/centred.h"
#include "platform/dosfs/fileexists.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/inputline.h"
#include "ui/keys.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

namespace {
constexpr int BoxX1 = 10, BoxY1 = 10, BoxX2 = 70, BoxY2 = 16;
// Typed from column 5, 50 characters end at column 54, inside the 59 columns (11 to 69) between
// the frame's sides.
constexpr int NameMax = 50;
}  // namespace

void AskReportFileName(std::string& name) {
    name.clear();
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(PromptFg), Colour(PromptBg), saved);
    ConWriteLn();
    WriteCentred("Please Enter The File Name To Print To:");
    ConWriteLn();
    ConGotoXY(5, 4);
    name = DriveText + "\\DORVA.RPT";
    InputLine(name, name, NameMax, CharRange(32, 255), true);
    // Trailing blanks go, inner ones stay: "A B.RPT  " becomes "A B.RPT". With nothing but blanks
    // the search gives npos and the name ends up empty.
    size_t kept = name.find_last_not_of(' ');
    name.erase(kept == std::string::npos ? 0 : kept + 1);
    if (LastKey == KeyEsc) name.clear();
    // On a saved scan's drive nothing can be overwritten: the print dialog
    // says so instead of asking first.
    if (LastKey != KeyEsc && !IsSavedScanPath(name) && FileExists(name)) {
        if (MessageBox("ERROR! File exists already!", "Overwrite old file?", true)) {
            // Set outright, so the caller sees Enter whichever key answered the question.
            LastKey = KeyEnter;
        } else {
            // A refusal counts as cancelling: the name is not asked for again, and the caller sees
            // the same state as after Esc.
            name.clear();
            LastKey = KeyEsc;
        }
    }
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(PromptFg), Colour(PromptBg), saved);
}
