// "P" in the main view: the print dialog, the report file's name, and the
// output of every stored report line to a printer port or a file.
#pragma once

#include <string>

// Asks where to and whether the line drawing stays, then prints. Leaves a
// blank in LastKey, the text window at MainArea and the screen colours.
void PrintReport();

// Asks for the report file's name (default: the drive's root, DORVA.RPT),
// and whether an existing file may be overwritten. LastKey is 13 when the
// name is to be used, 27 (with an empty name) when printing is cancelled.
void AskReportFileName(std::string& name);

// Writes every stored line to the open handle in the printing box, with
// the gauge, Esc to stop and the question after a failed line; ends with a
// form feed and closes the handle.
void PrintLines(int handle, bool lineDraw);
