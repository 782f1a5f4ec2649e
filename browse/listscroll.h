// The fit step of a list shown a box of rows at a time under a bar: the
// main view's report and the file window's entries.
#pragma once

// A key moves the bar by any amount, past either edge of the box. This
// brings the bar (1..rows) back into the box and carries what lay beyond
// into the target top line, which stays within 1..lines - rows + 1 (1 for
// a list shorter than the box). Last, the bar's line (top + bar - 1) is
// held to lastBarLine, the end clamp: the report's bar stops above its
// last line, the file window's reaches its last entry. With no line to
// stand on, the bar ends at 0 or below.
void FitListBar(int& top, int& bar, int rows, int lines, int lastBarLine);
