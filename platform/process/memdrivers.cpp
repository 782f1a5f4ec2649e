/*
 * Holds the one installed manager and the one driver entry as unowned pointers; callers reach the
 * manager through vector 67h and the driver through the multiplex answers.
 */
#include "platform/process/memdrivers.h"

namespace {
const ExpandedManager* Manager = nullptr;
XmsEntry Driver = nullptr;
constexpr uint8_t EmsInternalError = 0x80;
constexpr uint8_t XmsInstalled = 0x80;
}  // namespace

void DosInstallExpandedManager(const ExpandedManager* manager) {
    Manager = manager;
    DosSetVector(VectorExpandedMemory, manager ? manager->Entry : nullptr);
}

void DosCallExpanded(EmsRegisters& r) {
    // Comparing the vector as well means that a vector repointed later cuts the manager off.
    if (!Manager || DosGetVector(VectorExpandedMemory) != Manager->Entry) {
        r.AH = EmsInternalError;
        return;
    }
    Manager->Call(r);
}

uint8_t* DosExpandedFrameAddress(uint16_t segment) { return Manager ? Manager->FrameAddress(segment) : nullptr; }

void DosInstallExtendedDriver(XmsEntry entry) { Driver = entry; }

uint8_t DosMultiplexXmsCheck() { return Driver ? XmsInstalled : 0; }

XmsEntry DosMultiplexXmsEntry() { return Driver; }
