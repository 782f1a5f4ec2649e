// The message box: one or two lines over the screen, closed by any key or
// by a yes/no answer.
#include "ui/messagebox.h"

#include "state/colours.h"
#include "platform/console/console.h"
#include "ui/centred.h"
#include "ui/format.h"
#include "ui/frame.h"
#include "ui/keys.h"

#include <algorithm>

namespace {

// The widest line that keeps the box and its shadow on the screen.
constexpr size_t MessageLineMax = 71;

}  // namespace

bool MessageBox(const std::string& line1, const std::string& line2, bool yesNo) {
    // A host path can be far longer than anything DOS allowed: shorten it
    // rather than let the box grow past the screen.
    std::string first = ShortenKeepEnd(line1, MessageLineMax);
    std::string second = ShortenKeepEnd(line2, MessageLineMax);

    int half = static_cast<int>(std::max(first.size(), second.size()) / 2) + 3;
    if (half < 10) half = 10;
    int extra = second.empty() ? 0 : 1;
    int x1 = 40 - half, y1 = 3, x2 = 40 + half, y2 = 9 + extra;
    int fg = Colour(WarningFg), bg = Colour(WarningBg);

    SavedScreen saved;
    OpenFramedWindow(x1, y1, x2, y2, fg, bg, saved);
    ConWriteLn();
    WriteCentred(first);
    if (extra == 1) WriteCentred(second);
    ConWriteLn();
    WriteCentredNoBreak(yesNo ? "Y - YES    N - No" : "- PRESS ANY KEY -");

    uint8_t key;
    for (;;) {
        key = UpperKey(ConReadKey());
        // An extended key's scan code shares the value space of the letters.
        if (key == 0) key = ConReadKey();
        if (!yesNo || key == 'Y' || key == 'N') break;
    }

    SetMainArea();
    CloseFramedWindow(x1, y1, x2, y2, fg, bg, saved);
    return key == 'Y';
}
