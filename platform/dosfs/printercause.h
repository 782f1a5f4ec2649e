// Why a printer port leads nowhere, in words a user can act on. The print
// dialog's general message ("File Creation Error! (Bad Name?)") does not
// help here: a port that cannot be reached has a setting as its cause.
#pragma once

#include <string>

// For a DOS name of a printer device (LPT1, LPT2, PRN): true with two short
// lines (CP437) when its port cannot be reached as it is set: a device that
// is not there, or a "|command" whose program is not installed. The lines
// name the setting (DORVA_LPT1 / DORVA_LPT2). False for any other name, and
// when nothing is known to be wrong.
bool PrinterCause(const std::string& dosName, std::string& first, std::string& second);
