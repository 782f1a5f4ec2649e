#include "browse/find.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "scan/linetable.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/inputline.h"
#include "ui/keys.h"
#include "ui/messagebox.h"

namespace {

constexpr int BoxX1 = 24, BoxY1 = 8, BoxX2 = 56, BoxY2 = 17;
constexpr int FindTextMax = 15;
// Line 6 is the rule under the column headings; the title, date and
// heading lines above it are never searched.
constexpr int FirstSearchedLine = 6;

}  // namespace

int FirstLineHolding(const std::string& text) {
    const int last = LastLine();
    for (int i = FirstSearchedLine; i <= last; i++) {
        const auto shown = LineTextOf(i);
        if (shown.find(text) != shown.npos) return i;
    }
    return 0;
}

void FindDirectory(int& line) {
    SavedScreen saved;
    OpenFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(DialogBg), saved);
    ConWriteLn();
    WriteCentred("- Enter Directory To Find -");
    ConWriteLn();
    ConWriteLn();
    ConWriteLn();
    WriteCentred("The cursor bar will be");
    WriteCentredNoBreak("on the found directory");
    ConGotoXY(8, 4);
    std::string text;
    InputLine("", text, FindTextMax, CharRange(32, 255), true);
    CloseFramedWindow(BoxX1, BoxY1, BoxX2, BoxY2, Colour(DialogFg), Colour(DialogBg), saved);

    if (!text.empty() && LastKey != KeyEsc) {
        int found = FirstLineHolding(text);
        if (found != 0) {
            line = found;
        } else {
            MessageBox("Sorry, could not find \"" + text + "\"", "", false);
        }
    }
    SetMainArea();
    LastKey = ' ';
    ConTextColour(Colour(ScreenFg));
    ConTextBackground(Colour(ScreenBg));
}
