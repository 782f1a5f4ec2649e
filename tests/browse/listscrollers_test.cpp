// The one list scroller as each of the four lists uses it: the main view's
// report, the file window, the drive list and the kill command's listing
// (which has no bar: its keys move the top line). Here in browse, the
// lowest folder that sees all four lists.
#include "browse/filelist.h"
#include "browse/kill.h"
#include "browse/mainview.h"
#include "drives/driveselect.h"
#include "ui/keys.h"
#include "ui/listscroll.h"

#include <gtest/gtest.h>

namespace {

TEST(ListScrollers, EachListsKeysMoveItsBarAndTop) {
    const ListScroller& Main = MainViewScroll;
    const ListScroller& Files = FileListScroll;
    const ListScroller& Drives = DriveListScroll;
    const ListScroller& Kill = KillListingScroll;
    const uint8_t Left = ScanLeft, None = 0;
    const struct {
        const char* Name;
        const ListScroller& List;
        int Rows;  // of the list's box
        uint8_t Key;
        int Lines;
        ListPlace Start, End;  // {top, bar}; the kill listing's bar is 0 (none)
    } cases[] = {
        // The report: a page of 23, the bar never on the last line.
        {"report: down inside the box", Main, 24, ScanDown, 40, {1, 6}, {1, 7}},
        {"report: up at the top", Main, 24, ScanUp, 40, {1, 1}, {1, 1}},
        {"report: down at the bottom row scrolls", Main, 24, ScanDown, 40, {1, 24}, {2, 24}},
        {"report: pgdn carries the excess into the top", Main, 24, ScanPgDn, 40, {1, 6}, {6, 24}},
        {"report: pgup moves 23 lines", Main, 24, ScanPgUp, 40, {6, 24}, {6, 1}},
        {"report: pgdn past the end", Main, 24, ScanPgDn, 40, {17, 23}, {17, 23}},
        {"report: end stops above the last line", Main, 24, ScanEnd, 40, {1, 6}, {17, 23}},
        {"report: home", Main, 24, ScanHome, 40, {17, 23}, {1, 1}},
        {"report: end of one that fills the box", Main, 24, ScanEnd, 24, {1, 6}, {1, 23}},
        {"report: end of a long one", Main, 24, ScanEnd, 200000, {1, 6}, {199977, 23}},
        {"report: another key only fits a bar put below the box", Main, 24, 'F', 40, {1, 30}, {7, 24}},
        // The file window: a page of 20, the bar reaching the last entry.
        {"files: end", Files, 20, ScanEnd, 30, {1, 1}, {11, 20}},
        {"files: down on the last entry", Files, 20, ScanDown, 30, {11, 20}, {11, 20}},
        {"files: pgdn moves 20 lines", Files, 20, ScanPgDn, 30, {1, 1}, {2, 20}},
        {"files: pgup from the end", Files, 20, ScanPgUp, 30, {11, 20}, {10, 1}},
        {"files: home", Files, 20, ScanHome, 30, {11, 5}, {1, 1}},
        {"files: pgdn in a short list stops on its last entry", Files, 20, ScanPgDn, 5, {1, 1}, {1, 5}},
        {"files: end of a short list", Files, 20, ScanEnd, 5, {1, 2}, {1, 5}},
        {"files: down in a short list at its end", Files, 20, ScanDown, 5, {1, 5}, {1, 5}},
        {"files: K (the code of Left) moves nothing", Files, 20, Left, 30, {1, 3}, {1, 3}},
        {"files: empty: no line for the bar", Files, 20, ScanDown, 0, {1, 1}, {1, 0}},
        {"files: empty: end", Files, 20, ScanEnd, 0, {1, 0}, {1, 0}},
        {"files: empty: home", Files, 20, ScanHome, 0, {1, 0}, {1, 0}},
        // The drive list: a page of 4, the bar reaching the last drive.
        {"drives: down from the third", Drives, 4, ScanDown, 6, {1, 3}, {1, 4}},
        {"drives: down at the bottom row scrolls", Drives, 4, ScanDown, 6, {1, 4}, {2, 4}},
        {"drives: pgdn past the end", Drives, 4, ScanPgDn, 6, {1, 3}, {3, 4}},
        {"drives: pgup moves 4 lines", Drives, 4, ScanPgUp, 6, {3, 4}, {2, 1}},
        {"drives: home", Drives, 4, ScanHome, 6, {3, 2}, {1, 1}},
        {"drives: end", Drives, 4, ScanEnd, 6, {1, 1}, {3, 4}},
        {"drives: up at the top", Drives, 4, ScanUp, 6, {1, 1}, {1, 1}},
        {"drives: two, down at the last", Drives, 4, ScanDown, 2, {1, 2}, {1, 2}},
        {"drives: two, pgdn", Drives, 4, ScanPgDn, 2, {1, 1}, {1, 2}},
        {"drives: one, pgup", Drives, 4, ScanPgUp, 1, {1, 1}, {1, 1}},
        // The kill listing: Up and Down only, nine rows kept full.
        {"kill: down", Kill, 9, ScanDown, 20, {1, 0}, {2, 0}},
        {"kill: up at the top", Kill, 9, ScanUp, 20, {1, 0}, {1, 0}},
        {"kill: down with the last line on the last row", Kill, 9, ScanDown, 20, {12, 0}, {12, 0}},
        {"kill: up from the end", Kill, 9, ScanUp, 20, {12, 0}, {11, 0}},
        {"kill: no page keys", Kill, 9, ScanPgDn, 20, {1, 0}, {1, 0}},
        {"kill: no end", Kill, 9, ScanEnd, 20, {1, 0}, {1, 0}},
        {"kill: no home", Kill, 9, ScanHome, 20, {5, 0}, {5, 0}},
        {"kill: an extended key's 0 does nothing", Kill, 9, None, 20, {5, 0}, {5, 0}},
        {"kill: a listing that just fills the box", Kill, 9, ScanDown, 9, {1, 0}, {1, 0}},
        {"kill: shorter than the box", Kill, 9, ScanDown, 3, {1, 0}, {1, 0}},
        {"kill: one line past the box", Kill, 9, ScanDown, 10, {2, 0}, {2, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.List.Rows, c.Rows) << c.Name;
        ListPlace place = c.Start;
        if (&c.List == &Kill) {
            ScrollListing(c.List, place.Top, c.Lines, c.Key);
        } else {
            ScrollList(c.List, place, c.Lines, c.Key);
        }
        EXPECT_EQ(place.Top, c.End.Top) << c.Name;
        EXPECT_EQ(place.Bar, c.End.Bar) << c.Name;
    }
}

}  // namespace
