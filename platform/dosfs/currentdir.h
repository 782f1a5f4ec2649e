// Inside the DOS file services: the current drive, and the current
// directory of each drive. Not for use above platform/.
#pragma once

#include <string>

// The current drive and directory start where the host's working directory
// is, when a drive holds it: learnt on the first call of any of these.
void InitCurrent();
int CurrentDriveNumber();
const std::string& CurrentDirectoryText(int drive);  // "\" or "\A\B"
void SetCurrent(int drive, const std::string& dosPath);
