#include "shell/swapengine.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/statestore.h"
#include "platform/process/dosprocess.h"
#include "platform/process/memory.h"
#include "platform/host/exitchain.h"
#include "platform/process/vectors.h"
#include "shell/drivekind.h"
#include "shell/expandedmemory.h"
#include "shell/extendedmemory.h"
#include "shell/swapcore.h"
#include "shell/swapfile.h"

bool SwapToEms = true;
bool SilentMemorySwap = true;
bool SwapFileOnFloppy = false;
bool HideSwapFile = true;
bool SwapToXms = false;
bool EmsBeforeXms = true;

int64_t SwapImageSize = 0;
bool EmsHeld = false;
bool FileHeld = false;
bool XmsHeld = false;
uint16_t StoreHandle = 0;
uint16_t EmsFrame = 0;
uint16_t SwapFileHandle = 0;
std::string SwapFileName;

namespace {

constexpr size_t MostPathChars = 127;
bool InExitChain = false;

// Whole units of `unit` bytes that hold `size`; 0 when a 16-bit count cannot say it.
uint16_t UnitsFor(int64_t size, int64_t unit) {
    int64_t units = (size + unit - 1) / unit;
    return units > 0xFFFF ? 0 : uint16_t(units);
}

}  // namespace

int64_t LinearDistance(uintptr_t a, uintptr_t b) { return int64_t(a) - int64_t(b); }

void SetSwapMessages(bool on) { Resident.ShowSwapMessages = on ? 1 : 0; }

void InitSwapEngine() {
    SwapImageSize = 0;
    EmsHeld = FileHeld = XmsHeld = false;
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

bool ExtendedCanHold(int64_t size) {
    if (EmsBeforeXms || !ExtendedEntry) return false;
    uint16_t total = 0, largest = 0;
    if (QueryExtendedFree(total, largest) != 0) return false;
    uint16_t need = UnitsFor(size, 1024);
    return need != 0 && largest >= need;
}

bool ReserveSwapStore(uintptr_t heapTop, const std::string& swapFile) {
    if (EmsHeld || FileHeld || XmsHeld) return false;
    SwapImageSize = LinearDistance(heapTop, SwapBoundaryAddress());
    if (SwapImageSize <= 0) return false;

    if (SwapToEms && HasExpandedMemory() && !ExtendedCanHold(SwapImageSize)) {
        EmsFrame = ExpandedFrameSegment();
        uint16_t pages = UnitsFor(SwapImageSize, ExpandedPageBytes);
        if (EmsFrame != 0 && pages != 0) {
            StoreHandle = ReserveExpandedPages(pages);
            if (StoreHandle != NoExpandedHandle) {
                EmsHeld = true;
                if (SilentMemorySwap) SetSwapMessages(false);
                return true;
            }
        }
    }

    if (SwapToXms && HasExtendedDriver()) {
        uint16_t kilobytes = UnitsFor(SwapImageSize, 1024);
        if (kilobytes != 0 && ReserveExtendedBlock(kilobytes, StoreHandle) == 0) {
            XmsHeld = true;
            if (SilentMemorySwap) SetSwapMessages(false);
            return true;
        }
    }

    if (!swapFile.empty()) {
        SwapFileName = swapFile;
        char drive = swapFile.size() >= 2 && swapFile[1] == ':' ? swapFile[0] : char('A' + DosCurrentDrive() - 1);
        if (drive >= 'a' && drive <= 'z') drive = char(drive - 'a' + 'A');
        FileHeld = (SwapFileOnFloppy || !IsFloppyDrive(drive)) && DosFreeSpace(drive - 'A' + 1) > SwapImageSize &&
                   CreateSwapFile(SwapFileHandle);
        if (FileHeld) return true;
    }
    return false;
}

void ReleaseSwapStore() {
    if (EmsHeld) {
        ReleaseExpandedHandle(StoreHandle);
        EmsHeld = false;
    } else if (XmsHeld) {
        if (ReleaseExtendedBlock(StoreHandle) == 0) XmsHeld = false;
    } else if (FileHeld) {
        DeleteSwapFile(SwapFileHandle);
        FileHeld = false;
    }
}

int16_t RunSwapped(const std::string& command, bool useInterpreter, SwapNotify notify, const std::string& swapFile) {
    if (!ReserveSwapStore(HeapTopAddress(), swapFile)) return SwapNoStore;
    if (command.empty()) useInterpreter = true;
    std::string program, tail;
    if (useInterpreter) {
        program = DosEnvironmentValue("COMSPEC");
        if (!command.empty()) tail = "/C " + command;
    } else {
        size_t blank = command.find(' ');
        program = command.substr(0, blank);
        if (blank != std::string::npos) tail = command.substr(blank);
    }
    program = program.substr(0, MostPathChars);
    tail = tail.substr(0, MostPathChars);

    if (notify) notify(0, 0);
    if (command.empty() && notify) {
        uint16_t p = uint16_t(uint16_t(LinearDistance(HeapEndAddress(), SwapBoundaryAddress()) >> 4) - 1);
        notify(1, uint16_t(uint16_t(p - 240) >> 6));
    }
    DosSwapVectors();
    // The DOS names wait outside memory as well (any use of them brings them back).
    PutDosNamesAway();
    int16_t result = SwapOutAndRun(program, tail);
    BringDosNamesBack();
    DosSwapVectors();
    if (notify) {
        if (!command.empty() || result != 0) notify(2, 0);
        notify(3, 0);
    }
    ReleaseSwapStore();
    return result;
}
