// The drive selection screen.
#pragma once

#include "ui/listscroll.h"

// The chosen drive (1 = A .. 26 = Z, DriveText set) or 0 on Esc.
int SelectDrive();

// How the drive list scrolls: 4 rows, a page of 4, Home and End; the bar
// reaches the last drive. Only the cursor keys move it, never a typed
// letter: a letter chooses its drive.
extern const ListScroller DriveListScroll;
