// The names DOS keeps for its devices.
#pragma once

#include <string>

// The DOS device a name stands for: in any directory and with any
// extension, as on DOS ("C:\REPORTS\NUL.TXT" is NUL). PRN is LPT1.
enum class DosDevice { None, Lpt1, Lpt2, Null, Unreachable };
DosDevice DeviceOfName(const std::string& path);
// 1 or 2 for a name of a printer device ("LPT1", "LPT2", "PRN"); 0 for
// any other name.
int PrinterPort(const std::string& path);
