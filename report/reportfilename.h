// The name of the file a report is printed to.
#pragma once

#include <string>

// Asks for the report file's name (default: the drive's root, DORVA.RPT),
// and whether an existing file may be overwritten. LastKey is 13 when the
// name is to be used, 27 (with an empty name) when printing is cancelled.
void AskReportFileName(std::string& name);
