// Deleting one file from the file window: a warning box that waits for
// "*" or Esc, a yes/no box, then the erase.
#include "browse/filedelete.h"

#include "app/colours.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/messagebox.h"

namespace {

constexpr int BoxX1 = 11, BoxY1 = 8, BoxX2 = 78, BoxY2 = 17;
constexpr int InsideWidth = BoxX2 - BoxX1 - 1;

}  // namespace

bool EraseFileWithRetry(const std::string& path) {
    if (DosErase(path) == DosOk) return true;
    uint8_t before = 0;
    bool known = DosGetAttributes(path, before) == DosOk;
    DosSetAttributes(path, AttrArchive);
    if (DosErase(path) == DosOk) return true;
    // Still there (its directory may be write-protected): it keeps the
    // read-only mark it had rather than being left writable.
    if (known && (before & AttrReadOnly)) DosSetAttributes(path, before);
    return false;
}

void DeleteOneFile(const std::string& path, bool& deleted) {
    deleted = false;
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
        EraseFileWithRetry(path);
        deleted = true;
    }

    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, fg, bg, saved);
    SetMainArea();
    ConTextColour(Colour(ScreenFg));
    ConTextBackground(Colour(ScreenBg));
}
