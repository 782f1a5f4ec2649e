// Video BIOS cursor calls (INT 10h functions 03h and 02h, page 0) over
// the console: the BIOS form is row in the high byte and column in the
// low byte, both counted from 0 on the whole screen.
#pragma once

#include <cstdint>

uint16_t BiosReadCursor();
// A position outside the current text window is not reached (the console
// keeps its cursor inside the window).
void BiosSetCursor(uint16_t position);
