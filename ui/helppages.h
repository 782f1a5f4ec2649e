// The texts of the ten help pages, in code page 437.
#pragma once

constexpr int HelpPageCount = 10;
// Rows of a page below its header row, from inside row 5 down.
constexpr int HelpPageRowsMax = 12;

// The rows of page 1..HelpPageCount (CP437); unused rows are null and an
// empty text is an empty row. Rows that line up as a block are padded to
// one length, so that centring moves the block as one.
const char* const* HelpPageRows(int page);
