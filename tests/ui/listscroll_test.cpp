// The fit step of the list scroller, in the main view's shape (24 rows,
// the bar stops above the report's last line) and the file window's (20
// rows, the bar reaches the last entry).
#include "ui/listscroll.h"

#include <gtest/gtest.h>

namespace {

TEST(FitListBar, Cases) {
    const struct {
        const char* Name;
        int Top, Bar;                     // after a key moved the bar
        int Rows, Lines, LastBarLine;
        int FitTop, FitBar;
    } cases[] = {
        {"inside the box nothing moves", 1, 6, 24, 40, 39, 1, 6},
        {"one past the bottom scrolls one line", 1, 25, 24, 40, 39, 2, 24},
        {"a page down carries the excess into the top", 1, 29, 24, 40, 39, 6, 24},
        {"one above the top scrolls back one line", 6, 0, 24, 40, 39, 5, 1},
        {"far above the top stops at line 1", 6, -17, 24, 40, 39, 1, 1},
        {"home (bar at minus the top)", 17, -17, 24, 40, 39, 1, 1},
        {"end: the top stops a box before the last line", 1, 40, 24, 40, 39, 17, 23},
        {"end of a long report", 1, 200000, 24, 200000, 199999, 199977, 23},
        {"a report that just fills the box cannot scroll", 1, 47, 24, 24, 23, 1, 23},
        // The same place under the two end clamps.
        {"bar on the last line allowed", 17, 24, 24, 40, 40, 17, 24},
        {"bar on the last line held one above", 17, 24, 24, 40, 39, 17, 23},
        {"end of the file window", 1, 30, 20, 30, 30, 11, 20},
        {"file window: down past the last entry", 11, 21, 20, 30, 30, 11, 20},
        {"file window: home", 11, -11, 20, 30, 30, 1, 1},
        {"a short list keeps its top and stops on its last entry", 1, 21, 20, 5, 5, 1, 5},
        {"a short list: up at the top", 1, 0, 20, 5, 5, 1, 1},
        {"one entry", 1, 2, 20, 1, 1, 1, 1},
        {"no entries: no line for the bar", 1, 1, 20, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        int top = c.Top, bar = c.Bar;
        FitListBar(top, bar, c.Rows, c.Lines, c.LastBarLine);
        EXPECT_EQ(top, c.FitTop) << c.Name;
        EXPECT_EQ(bar, c.FitBar) << c.Name;
    }
}

}  // namespace
