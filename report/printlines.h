// The output of every stored report line to a printer port or a file.
#pragma once

// Writes every stored line to the open handle in the printing box, with
// the gauge, Esc to stop and the question after a failed line; ends with a
// form feed and closes the handle.
void PrintLines(int handle, bool lineDraw);
