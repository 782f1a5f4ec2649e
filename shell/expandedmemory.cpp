/*
 * Looks for an expanded memory manager and calls it. HasExpandedMemory tests the interrupt vector,
 * then the device; the other functions fill a register record for DosCallExpanded without testing
 * for a manager, so it is asked first.
 */
#include "shell/expandedmemory.h"

#include "platform/process/dosprocess.h"
#include "platform/process/filehandles.h"
#include "platform/process/memdrivers.h"
#include "platform/process/vectors.h"

namespace {
constexpr uint8_t GetFrame = 0x41, Allocate = 0x43, Deallocate = 0x45;
constexpr uint16_t FirstRemoteTest = 0x030A;  // DOS 3.10
}  // namespace

bool HasExpandedMemory() {
    DosVector v = DosGetVector(VectorExpandedMemory);
    // A vector on a bare IRET has no manager behind it.
    if (!v || *v == IretInstruction) return false;
    uint16_t handle = 0;
    if (DosHandleOpen("EMMXXXX0", 2, handle) != 0) return false;
    bool answer = false;
    uint16_t info = 0;
    uint8_t status = 0;
    // A file of that name is no manager: only a character device that is
    // ready, and not on another machine, is.
    if (DosIoctlDeviceInfo(handle, info) == 0 && (info & 0x80) && DosIoctlOutputStatus(handle, status) == 0 &&
        status != 0) {
        answer = true;
        uint16_t flags = 0;
        // Older DOS versions are not asked; there, or when the call fails, the device counts as
        // local.
        if (DosVersion() >= FirstRemoteTest && DosIoctlHandleRemote(handle, flags) == 0 && (flags & 0x8000)) {
            answer = false;
        }
    }
    DosHandleClose(handle);
    return answer;
}

uint16_t ExpandedFrameSegment() {
    EmsRegisters r;
    r.AH = GetFrame;
    DosCallExpanded(r);
    return r.AH == 0 ? r.BX : 0;
}

uint16_t ReserveExpandedPages(uint16_t pageCount) {
    EmsRegisters r;
    r.AH = Allocate;
    r.BX = pageCount;
    DosCallExpanded(r);
    // The pages stay reserved until the caller passes this handle to ReleaseExpandedHandle.
    return r.AH == 0 ? r.DX : NoExpandedHandle;
}

void ReleaseExpandedHandle(uint16_t handle) {
    EmsRegisters r;
    r.AH = Deallocate;
    r.DX = handle;
    DosCallExpanded(r);
}
