// The file window: the entries of one directory in a box, with a bar to
// view (Enter) or delete (K) a file.
#pragma once

#include "ui/listscroll.h"

#include <cstdint>
#include <string>

// Runs the window for the directory of LineTable line `line` until Esc.
// Sets redraw when a deletion was confirmed and the drive was rescanned.
void DirectoryFileList(int line, bool& redraw);

// How the entries scroll: 20 rows, a page of 20, Home and End; the bar
// reaches the last entry (with none it ends at row 0: no bar).
extern const ListScroller FileListScroll;

// The 12-character name column: base padded to 8, a blank, the extension.
std::string FormatEntryName(const std::string& name);
// The 10-character size column; " << DIR >>" for a directory. Sizes from
// 100,000,000 bytes on are shown in k, M, G... so the column keeps its width.
std::string FormatEntrySize(int64_t size, uint8_t attr);
// A list row, 54 characters: four blanks, the name, the size, the date and
// time and the attributes, a blank between each. A field that `unknown`
// (Unknown* bits, dosfind.h) marks is blank at its width; a directory's
// " << DIR >>" is known from its type.
std::string FormatEntryRow(const std::string& name, int64_t size, uint32_t time, uint8_t attr, uint8_t unknown);
