// The expanded memory manager (INT 67h) and the extended memory driver
// (found through INT 2Fh function 43h) as the host offers them: none. The
// INT 67h vector is null and the 4300h check says no driver. A manager or
// a driver can be installed in-process (the tests' fakes are), and then
// every call reaches it as it would on DOS.
#pragma once

#include "platform/process/vectors.h"

#include <cstdint>

// INT 67h registers, in and out.
struct EmsRegisters {
    uint8_t AH = 0, AL = 0;
    uint16_t BX = 0, DX = 0;
};

struct ExpandedManager {
    DosVector Entry;                               // what vector 67h points at
    void (*Call)(EmsRegisters& r);                 // one INT 67h function
    uint8_t* (*FrameAddress)(uint16_t segment);    // the page frame in host memory
};
// Sets vector 67h to the manager's entry (null: no manager, vector null).
void DosInstallExpandedManager(const ExpandedManager* manager);
// INT 67h through its vector: a vector that is not an installed manager's
// entry answers AH = 80h (internal error), as a call into nothing would fail.
void DosCallExpanded(EmsRegisters& r);
// The host address of a page frame segment; null when no manager has it.
uint8_t* DosExpandedFrameAddress(uint16_t segment);

// The extended memory move record (driver function 0Bh). For handle 0 an
// offset is a host address in conventional memory; else a byte offset
// into the block.
struct ExtendedMoveRecord {
    uint32_t Length = 0;
    uint16_t SourceHandle = 0;
    uint64_t SourceOffset = 0;
    uint16_t DestHandle = 0;
    uint64_t DestOffset = 0;
};

// The driver's registers, in and out; SI addresses a move record.
struct XmsRegisters {
    uint8_t AH = 0;
    uint16_t AX = 0, BX = 0, DX = 0;
    const ExtendedMoveRecord* SI = nullptr;
};
using XmsEntry = void (*)(XmsRegisters& r);

void DosInstallExtendedDriver(XmsEntry entry);  // null: none
// INT 2Fh AX = 4300h: AL, 80h when a driver is installed.
uint8_t DosMultiplexXmsCheck();
// INT 2Fh AX = 4310h: the driver's entry point.
XmsEntry DosMultiplexXmsEntry();
