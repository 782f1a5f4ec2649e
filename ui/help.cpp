// The help viewer: one box, a page at a time.
#include "ui/help.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/helppages.h"
#include "ui/hostnote.h"
#include "ui/keys.h"
#include "ui/savedscan.h"

#include <string>

namespace {

constexpr int BoxX1 = 3, BoxY1 = 3, BoxX2 = 77, BoxY2 = 22;

const char* const HelpTitle = "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB Dorvarium Version 2.4 \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0";
const char* const HelpKeys = "NEXT: PgDn      PREV: PgUp    QUIT: Esc";

void ShowPage(int page) {
    ConClearWindow();
    ConWriteLn();
    WriteCentred(HelpTitle);
    ConWriteLn();
    ConWriteLn(" HELP! Page " + FormatCount(page) + " of " + FormatCount(HelpPageCount) + "  ");
    const char* const* rows = HelpPageRows(page);
    for (int r = 0; r < HelpPageRowsMax && rows[r]; r++) {
        if (*rows[r]) {
            WriteCentred(rows[r]);
        } else {
            ConWriteLn();
        }
    }
    ConGotoXY(1, 18);
    WriteCentredNoBreak(HelpKeys);
}

}  // namespace

void ShowHelp() {
    int page = 1;
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(HelpFg), Colour(HelpBg), saved);
    // The pages tell of K and F10 as a disk has them; beside the DOS screen
    // a saved scan's drive says why they refuse there. The view puts its
    // own note back at its next key.
    const std::string note = SavedScanNote(SelectedDrive);
    if (!note.empty()) ShowHostNoteText(note);
    do {
        ShowPage(page);
        // Scan codes and typed characters share one value: a capital I
        // pages back and a capital Q forward; nothing is upper-cased.
        LastKey = ConReadKey();
        if (LastKey == 0) LastKey = ConReadKey();
        if (LastKey == ScanPgUp && page > 1) page--;
        if (LastKey == ScanPgDn && page < HelpPageCount) page++;
    } while (LastKey != KeyEsc);
    LastKey = ' ';
    // The closing animation starts from a frame one row taller at each end.
    CloseFramedWindow(BoxX1, BoxY1 - 1, BoxX2, BoxY2 + 1, Colour(HelpFg), Colour(HelpBg), saved);
}
