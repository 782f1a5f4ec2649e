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
        if (shown.find(text) != shown.npos) return i;
    }
    return 0;
}

int FirstLineByHostName(const std::string& text) {
    // Most finds that reach here fail: one pass over the names answers those.
    if (!AnyDirHostNameHolds(DriveText + "\\", text)) return 0;
    // The report's directories as the file services take them: the root's
    // line first, then each directory's line after its parent's.
    const int last = LastLine();
    std::vector<int32_t> indexOfLine(size_t(last > 0 ? last : 0) + 1, -1);
    std::vector<ListedTreeDir> dirs;
    std::vector<int> lineOfIndex;
    for (int i = FirstSearchedLine; i <= last; i++) {
        const int32_t parent = LineSlot(i).Parent;
        if (parent <= 0 || parent >= i) continue;  // header, footer, filler, root, a line given its path
        if (dirs.empty()) {
            if (LineSlot(parent).Parent != 0) continue;
            indexOfLine[size_t(parent)] = 0;
            dirs.push_back(ListedTreeDir{-1, std::string()});
            lineOfIndex.push_back(parent);
        }
        indexOfLine[size_t(i)] = int32_t(dirs.size());
        dirs.push_back(ListedTreeDir{indexOfLine[size_t(parent)], std::string(LineNameOf(i))});
        lineOfIndex.push_back(i);
    }
    const int found = FirstListedDirNameHolding(DriveText + "\\", dirs, text);
    return found < 0 ? 0 : lineOfIndex[size_t(found)];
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
    ConTextColour(Colour(ScreenFg));
    ConTextBackground(Colour(ScreenBg));
}
