// The main tree view: the report under a command line, a bar, and the
// keys that start every command on the line under the bar.
#pragma once

#include "ui/listscroll.h"

void MainTreeView();

// How the report scrolls: 24 rows, a page of 23 lines, Home and End; its
// last line shows but never takes the bar.
extern const ListScroller MainViewScroll;
