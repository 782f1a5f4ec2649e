// The program state every screen shares.
#pragma once

#include <cstdint>
#include <string>

extern int SelectedDrive;        // 1 = A .. 26 = Z, 0 = none
extern std::string DriveText;    // "C:"
extern bool UseMemoryBuffer;     // true: tree in memory; false: laid out from disk
extern uint8_t LastKey;          // last key code read by the current view
