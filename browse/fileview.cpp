// The file viewer: the first 22 rows of 75 characters of a file, its bytes
// put straight into the cell buffer as code page 437 glyphs.
#include "browse/fileview.h"

#include "state/colours.h"
#include "platform/console/console.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/host/exitchain.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/messagebox.h"
#include "ui/savedscan.h"

namespace {

constexpr int BoxX1 = 2, BoxY1 = 1, BoxX2 = 78, BoxY2 = 24;
constexpr int Columns = 75, Rows = 22;

const char* const KeyLine = "                             ESC - Exit File View                            ";

// Inside position (x, y) is screen column x + 2, row y + 1; the cell keeps
// its attribute (the box's colours).
void PutGlyph(int x, int y, uint8_t b) { ScreenCells[y * 160 + (x + 1) * 2] = b; }

// Only a carriage return starts a new row; a line feed is dropped; every
// other byte is a glyph. Stops for good when the box is full.
void ShowBytes(int handle) {
    uint8_t buffer[4096];
    size_t got = 0, at = 0;
    int x = 1, y = 1;
    while (y <= Rows) {
        if (at == got) {
            EndIfSignalled();  // a file of line feeds alone is read to its end
            // A read that fails after the open ends the view like the file's end.
            if (DosRead(handle, buffer, sizeof buffer, got) != DosOk || got == 0) break;
            at = 0;
        }
        uint8_t b = buffer[at++];
        if (b == 13) {
            x = 1;
            y++;
        }
        if (b != 10 && b != 13) {
            PutGlyph(x, y, b);
            x++;
        }
        if (x > Columns) {
            x = 1;
            y++;
        }
    }
}

}  // namespace

void ViewFile(const std::string& path) {
    // A saved scan holds names and sizes, not contents; the host file of
    // that name, if there is one, is not what the scan saw.
    if (RefuseOnSavedScanPath(path)) return;
    int handle;
    // Read-only access, so a read-only file can be viewed too.
    if (DosOpen(path, DosReadOnly, handle) != DosOk) {
        MessageBox("Sorry, error trying to view file", path, false);
        SetMainArea();
        return;
    }
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ListFg), Colour(ListBg), saved);
    ConWindow(1, 1, 80, 25);
    ConGotoXY(BoxX1, 25);
    ConWrite(KeyLine);
    ConWindow(BoxX1 + 1, BoxY1 + 1, BoxX2 - 1, BoxY2 - 1);

    ShowBytes(handle);
    while (UpperKey(ConReadKey()) != KeyEsc) {
    }

    DosClose(handle);
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(ListFg), Colour(ListBg), saved);
    SetMainArea();
    UseScreenColours();
}
