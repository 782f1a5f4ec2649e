/*
 * Converts between a packed screen position counted from 0 and the console's cursor, which counts
 * from 1 inside the current window.
 */
#include "platform/console/videobios.h"

#include "platform/console/console.h"

uint16_t BiosReadCursor() {
    ConWindowRect w = ConCurrentWindow();
    // In a window starting at 1,1, row 3 and column 5 give 0x0204.
    int row = w.Y1 + ConWhereY() - 2;
    int column = w.X1 + ConWhereX() - 2;
    return uint16_t((row << 8) | column);
}

void BiosSetCursor(uint16_t position) {
    ConWindowRect w = ConCurrentWindow();
    int row = (position >> 8) + 1, column = (position & 0xFF) + 1;
    ConGotoXY(column - w.X1 + 1, row - w.Y1 + 1);
}
