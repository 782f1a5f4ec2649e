#include "shell/swapengine.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/statestore.h"
#include "platform/process/dosprocess.h"
#include "platform/process/memory.h"
#include "platform/host/exitchain.h"
#include "platform/process/vectors.h"
#include "shell/drivekind.h"
#include "shell/swapcore.h"
#include "shell/swapfile.h"

int64_t SwapImageSize = 0;
bool FileHeld = false;
uint16_t SwapFileHandle = 0;

namespace {

constexpr size_t MostPathChars = 127;
bool InExitChain = false;

// Signed, so a heap top below the boundary comes out negative and ReserveSwapStore refuses it.
int64_t LinearDistance(uintptr_t a, uintptr_t b) { return int64_t(a) - int64_t(b); }

}  // namespace

void InitSwapEngine() {
    SwapImageSize = 0;
    FileHeld = false;
    // Added once: the exit chain runs it on every ending of the program.
    if (!InExitChain) {
        AddExitHandler(SwapExitHandler);
        InExitChain = true;
    }
}

void SwapExitHandler() {
    // The chain goes on with the handler that was there before.
    InExitChain = false;
    ReleaseSwapStore();
}

bool ReserveSwapStore(uintptr_t heapTop, const std::string& swapFile) {
    if (FileHeld || swapFile.empty()) return false;
    SwapImageSize = LinearDistance(heapTop, SwapBoundaryAddress());
    if (SwapImageSize <= 0) return false;
    char drive = swapFile.size() >= 2 && swapFile[1] == ':' ? swapFile[0] : char('A' + DosCurrentDrive() - 1);
    if (drive >= 'a' && drive <= 'z') drive = char(drive - 'a' + 'A');
    // Never on a floppy, and only where the whole image fits.
    FileHeld = !IsFloppyDrive(drive) && DosFreeSpace(drive - 'A' + 1) > SwapImageSize &&
               CreateSwapFile(swapFile, SwapFileHandle);
    return FileHeld;
}

void ReleaseSwapStore() {
    if (FileHeld) {
        DeleteSwapFile(SwapFileHandle);
        FileHeld = false;
    }
}

int16_t RunSwapped(const std::string& command, const std::string& swapFile) {
    if (!ReserveSwapStore(HeapTopAddress(), swapFile)) return SwapNoStore;
    std::string program = DosEnvironmentValue("COMSPEC").substr(0, MostPathChars);
    std::string tail = ("/C " + command).substr(0, MostPathChars);
    DosSwapVectors();
    // The DOS names wait outside memory as well (any use of them brings them back).
    PutDosNamesAway();
    int16_t result = SwapOutAndRun(SwapImageSize, SwapFileHandle, program, tail);
    BringDosNamesBack();
    DosSwapVectors();
    ReleaseSwapStore();
    return result;
}
