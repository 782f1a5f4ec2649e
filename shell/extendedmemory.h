// Extended memory through the driver found with INT 2Fh function 43h: its
// entry, the free memory, reserving, releasing and moving blocks. Status
// values are 0 or the error code the driver gave (80h not implemented,
// A0h all extended memory allocated, ...).
#pragma once

#include "platform/process/memdrivers.h"

#include <cstdint>

// The driver's entry; null when none was found. Set once at start-up.
extern XmsEntry ExtendedEntry;

void DetectExtendedDriver();
bool HasExtendedDriver();
uint8_t QueryExtendedFree(uint16_t& totalKb, uint16_t& largestKb);
uint8_t ReserveExtendedBlock(uint16_t kilobytes, uint16_t& handle);
uint8_t ReleaseExtendedBlock(uint16_t handle);
// Function 0Bh through an entry (the swap core passes its own copy). AX:
// 1 moved, 0 failed (the error in BL). The length must be even.
uint16_t MoveExtendedBlock(XmsEntry entry, const ExtendedMoveRecord& record);
