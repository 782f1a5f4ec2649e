// The swap-and-exec engine: reserves a store for the program's memory
// image (expanded memory, extended memory when allowed, else a swap file),
// has the resident core store it, run the command and bring it back, and
// releases the store again. RunSwapped is the one call its caller needs.
#pragma once

#include <cstdint>
#include <string>

// Settings (start-up overwrites some of the built-in values).
extern bool SwapToEms;
extern bool SilentMemorySwap;
extern bool SwapFileOnFloppy;
extern bool HideSwapFile;
extern bool SwapToXms;
extern bool EmsBeforeXms;

// Engine state; at most one of the held flags is set.
extern int64_t SwapImageSize;
extern bool EmsHeld;
extern bool FileHeld;
extern bool XmsHeld;
extern uint16_t StoreHandle;
extern uint16_t EmsFrame;
extern uint16_t SwapFileHandle;
extern std::string SwapFileName;  // as given, without the NUL the DOS call adds

// Result codes of RunSwapped besides 0 (ran) and the DOS errors of EXEC.
constexpr int16_t SwapNoStore = -5;
constexpr int16_t SwapNotRun = 1;

// The caller's progress procedure: stage and value (see RunSwapped).
using SwapNotify = void (*)(uint8_t stage, uint16_t value);

void InitSwapEngine();
void SwapExitHandler();
// Runs `command`: through the interpreter named by COMSPEC ("/C " and the
// command; an empty command runs it interactively), or else as a program
// name and a tail split at the first blank. `swapFile` empty: no swap file
// may be used.
int16_t RunSwapped(const std::string& command, bool useInterpreter, SwapNotify notify, const std::string& swapFile);
void SetSwapMessages(bool on);

// Inside the engine.
bool ReserveSwapStore(uintptr_t heapTop, const std::string& swapFile);
void ReleaseSwapStore();
bool ExtendedCanHold(int64_t size);
int64_t LinearDistance(uintptr_t a, uintptr_t b);
