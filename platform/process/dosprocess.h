// The program's own DOS process data: the DOS version (function 30h), the
// disk transfer address (1Ah, 2Fh), the environment, and ending with an
// exit code (4Ch).
#pragma once

#include <string>

// Major x 256 + minor. The host answers as DOS 5.00.
int DosVersion();

using DosTransferAddress = void*;
DosTransferAddress DosGetTransferAddress();
void DosSetTransferAddress(DosTransferAddress address);

// A variable of the program's environment (CP437), empty when unset.
// COMSPEC is the host's COMSPEC, else the user's SHELL, else /bin/sh.
std::string DosEnvironmentValue(const std::string& name);

// Function 4Ch: ends the program at once through the exit chain.
[[noreturn]] void DosTerminate(int code);
