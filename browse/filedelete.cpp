// Deleting one file from the file window: a warning box that waits for
// "*" or Esc, a yes/no box, then the erase.
#include "browse/filedelete.h"

#include "browse/leftbox.h"
#include "state/colours.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

namespace {

constexpr int BoxX1 = 11, BoxY1 = 8, BoxX2 = 78, BoxY2 = 17;
constexpr int InsideWidth = BoxX2 - BoxX1 - 1;

}  // namespace

bool EraseFileWithRetry(const std::string& path) {
    if (DosErase(path) == DosOk) return true;
    // DOS clears the read-only mark and tries again. On the host the mark
    // is the file's own, shared by every name it has (a hard link may lie
    // outside the drive): the name goes and the file is left as it is.
    uint8_t attr = 0;
    if (DosGetAttributes(path, attr) != DosOk || !(attr & AttrReadOnly)) return false;
    return DosEraseEvenReadOnly(path) == DosOk;
}

void DeleteOneFile(const std::string& path, bool& deleted) {
    deleted = false;
    // Said before the warning: no "*" is asked for what cannot be done.
    if (RefuseOnSavedScanPath(path)) {
        UseScreenColours();
        return;
    }
    int fg = Colour(WarningFg), bg = Colour(WarningBg);
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    ConWriteLn();
    WriteCentred("About to DELETE the file");
    // One row whatever the path's length, so the rows below stay in place.
    WriteCentred(ShortenKeepEnd(path, InsideWidth - 1));
    ConWriteLn();
    WriteCentred("Once it's gone, it's GONE!");
    ConWriteLn();
    WriteCentredNoBreak("- To do the delete press \"*\", or ESC to abort -");

    uint8_t key;
    do {
        key = UpperKey(ConReadKey());
    } while (key != KeyEsc && key != KeyStar);

    if (key == KeyStar && MessageBox("> > > ARE YOU SURE? < < <", "You are about to DELETE this file!", true)) {
        // A failure must not look like success: the refilled list would
        // show the file again, but not why.
        if (!EraseFileWithRetry(path)) ShowWhatWasLeft(path, DosLastFailure(), 0, 0);
        deleted = true;
    }

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    SetMainArea();
    UseScreenColours();
}
