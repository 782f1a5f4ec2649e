// The one scroller of the program's lists, each shown a box of rows at a
// time under a bar: the main view's report, the file window's entries and
// the drive list; and the kill command's listing of a subtree, which has
// no bar. A key moves the bar (in the listing, the top line), then the bar
// is brought back into the box and the top line follows, clamped to the
// list. Each list says how it scrolls in a ListScroller; drawing its rows
// is its own.
#pragma once

#include <cstdint>

// How one list scrolls. Its moves are asked for by the scan codes of the
// cursor keys (ui/keys.h). How a list reads its keys decides which typed
// letters arrive as the same codes (an upper-cased "H" is Up where a list
// takes letters and scan codes as one), so that stays with the list.
struct ListScroller {
    int Rows;          // rows of the box
    int PageLines;     // lines PgUp and PgDn move; 0 for a list without them
    bool HomeAndEnd;   // whether Home and End go to the first and the last line
    int LinesPastBar;  // last lines of the list that show but never take the bar
};

// Where a list stands: its line on the box's first row, and the bar's row
// in the box (1..Rows; 0 or less when the list has no line for it).
struct ListPlace {
    int Top = 1;
    int Bar = 1;
};

// Moves the bar as `key` asks over a list of `lines` lines and fits it
// back into the box (FitListBar). A key that is none of the list's moves
// moves nothing, but the bar is fitted all the same, so a bar put
// elsewhere by other means (a find, a new scan) settles here too.
void ScrollList(const ListScroller& list, ListPlace& place, int lines, uint8_t key);

// A listing without a bar: `key` moves its top line, which stays within
// 1..lines - Rows + 1 (1 for a listing shorter than the box).
void ScrollListing(const ListScroller& list, int& top, int lines, uint8_t key);

// The fit step. A key moves the bar by any amount, past either edge of the
// box. This brings the bar (1..rows) back into the box and carries what
// lay beyond into the target top line, which stays within
// 1..lines - rows + 1 (1 for a list shorter than the box). Last, the bar's
// line (top + bar - 1) is held to lastBarLine, the end clamp: the report's
// bar stops above its last line, the file window's reaches its last entry.
// With no line to stand on, the bar ends at 0 or below.
void FitListBar(int& top, int& bar, int rows, int lines, int lastBarLine);
