/*
 * Wraps the XMS driver's functions behind one entry pointer, which DetectExtendedDriver must have
 * set to non-null before a query, reservation or release.
 */
#include "shell/extendedmemory.h"

XmsEntry ExtendedEntry = nullptr;

namespace {
constexpr uint8_t XmsPresent = 0x80;
constexpr uint8_t QueryFree = 0x08, Allocate = 0x09, Free = 0x0A, Move = 0x0B;

// The driver leaves its error code in BL, the low half of BX.
uint8_t ErrorOf(const XmsRegisters& r) { return uint8_t(r.BX & 0xFF); }

XmsRegisters Call(uint8_t function, uint16_t dx) {
    XmsRegisters r;
    r.AH = function;
    r.DX = dx;
    ExtendedEntry(r);
    return r;
}
}  // namespace

void DetectExtendedDriver() { ExtendedEntry = DosMultiplexXmsCheck() == XmsPresent ? DosMultiplexXmsEntry() : nullptr; }

bool HasExtendedDriver() { return ExtendedEntry != nullptr; }

uint8_t QueryExtendedFree(uint16_t& totalKb, uint16_t& largestKb) {
    XmsRegisters r = Call(QueryFree, 0);
    // On failure both outputs keep the caller's values.
    if (r.AX == 0) return ErrorOf(r);
    totalKb = r.DX;
    largestKb = r.AX;
    return 0;
}

uint8_t ReserveExtendedBlock(uint16_t kilobytes, uint16_t& handle) {
    XmsRegisters r = Call(Allocate, kilobytes);
    if (!(r.AX & 1)) return ErrorOf(r);
    handle = r.DX;
    return 0;
}

uint8_t ReleaseExtendedBlock(uint16_t handle) {
    XmsRegisters r = Call(Free, handle);
    return (r.AX & 1) ? 0 : ErrorOf(r);
}

// Returns AX itself, so nonzero is success here, the reverse of the status values above.
uint16_t MoveExtendedBlock(XmsEntry entry, const ExtendedMoveRecord& record) {
    XmsRegisters r;
    r.AH = Move;
    r.SI = &record;
    entry(r);
    return r.AX;
}
