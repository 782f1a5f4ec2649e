#include "browse/find.h"

#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/dosfs/hostnamefind.h"
#include "scan/linetable.h"
#include "ui/centred.h"
#include "ui/frame.h"
#include "ui/inputline.h"
#include "ui/keys.h"
#include "ui/messagebox.h"

#include <vector>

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
        // Matches anywhere in the line, case included: "dos" does not find "DOS".
        if (shown.find(text) != shown.npos) return i;
    }
    // No match can be 0, since the search starts at 6.
    return 0;
}

int FirstLineByHostName(const std::string& text) {
    const std::string top = DriveText + "\\";
    // Most finds that reach here fail: one pass over the names answers those.
    if (!AnyDirHostNameHolds(top, text)) return 0;
    // The report's directories in its order, as the file services know
    // them: the root's line first, then each directory's line after its
    // parent's; the walk stops at the first that holds the text.
    const int last = LastLine();
    std::vector<int32_t> placeOfLine(size_t(last > 0 ? last : 0) + 1, -1);
    HostNameWalk walk;
    int32_t places = 0;
    for (int i = FirstSearchedLine; i <= last; i++) {
        const int32_t parent = LineSlot(i).Parent;
        if (parent <= 0 || parent >= i) continue;  // header, footer, filler, root, a line given its path
        if (places == 0) {
            if (LineSlot(parent).Parent != 0) continue;
            placeOfLine[size_t(parent)] = places++;
            if (BeginHostNameWalk(walk, top, text)) return parent;
        }
        placeOfLine[size_t(i)] = places++;
        if (NextHostNameHolds(walk, placeOfLine[size_t(parent)], LineNameOf(i))) return i;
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
        // A name the report shows in 8.3 ("DOCUME~1") is found by the host's
        // own ("documents") when no line shows the text itself.
        if (found == 0) found = FirstLineByHostName(text);
        if (found != 0) {
            line = found;
        } else {
            MessageBox("Sorry, could not find \"" + text + "\"", "", false);
        }
    }
    SetMainArea();
    LastKey = ' ';
    UseScreenColours();
}
