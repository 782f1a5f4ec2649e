// The list scroller: a key's move of the bar, and the fit that brings the
// bar back into its box.
#include "ui/listscroll.h"

#include "ui/keys.h"

namespace {

// The line `key` asks for, seen from line `line` of a list of `lines`; a
// key that is none of the list's moves stays on `line`.
int LineForKey(const ListScroller& list, int line, int lines, uint8_t key) {
    switch (key) {
        case ScanUp:
            return line - 1;
        case ScanDown:
            return line + 1;
        case ScanPgUp:
            return line - list.PageLines;
        case ScanPgDn:
            return line + list.PageLines;
        case ScanHome:
            return list.HomeAndEnd ? 1 : line;
        case ScanEnd:
            return list.HomeAndEnd ? lines : line;
        default:
            return line;
    }
}

}  // namespace

void ScrollList(const ListScroller& list, ListPlace& place, int lines, uint8_t key) {
    const int line = place.Top + place.Bar - 1;
    place.Bar += LineForKey(list, line, lines, key) - line;
    FitListBar(place.Top, place.Bar, list.Rows, lines, lines - list.LinesPastBar);
}

void ScrollListing(const ListScroller& list, int& top, int lines, uint8_t key) {
    top = LineForKey(list, top, lines, key);
    if (top > lines - (list.Rows - 1)) top = lines - (list.Rows - 1);
    if (top < 1) top = 1;
}

void FitListBar(int& top, int& bar, int rows, int lines, int lastBarLine) {
    // The bar comes back into the box in one step, and the list scrolls by
    // as many lines as the bar went past the edge: where stepping it back a
    // row at a time, scrolling a line for each, would end too.
    if (bar > rows) {
        top += bar - rows;
        bar = rows;
    }
    if (bar < 1) {
        top -= 1 - bar;
        bar = 1;
    }
    if (top > lines - (rows - 1)) top = lines - (rows - 1);
    if (top < 1) top = 1;
    if (top + bar - 1 > lastBarLine) bar = lastBarLine - top + 1;
}
