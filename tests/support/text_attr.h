// The attribute the console writes text in now, read back from the cell
// buffer: one blank written at the cursor, the cell and cursor then put
// back as they were.
#pragma once

#include "platform/console/console.h"

#include <cstdint>

inline uint8_t TextAttrNow() {
    int x = ConWhereX(), y = ConWhereY();
    ConWindowRect w = ConCurrentWindow();
    int at = ((w.Y1 + y - 2) * ScreenColumns + (w.X1 + x - 2)) * 2;
    uint8_t character = ScreenCells[at], attribute = ScreenCells[at + 1];
    ConWrite(" ");
    uint8_t written = ScreenCells[at + 1];
    ScreenCells[at] = character;
    ScreenCells[at + 1] = attribute;
    ConGotoXY(x, y);
    return written;
}
