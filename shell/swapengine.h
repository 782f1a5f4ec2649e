// The swap-and-exec engine: makes a swap file for the program's memory
// image, has the resident core store the image there, run the command and
// bring it back, and removes the swap file again. RunSwapped is the one
// call its caller needs.
#pragma once

#include <cstdint>
#include <string>

// Engine state: the image's size and the swap file while it is held.
extern int64_t SwapImageSize;
extern bool FileHeld;
extern uint16_t SwapFileHandle;

// Result codes of RunSwapped besides 0 (ran) and the DOS errors of EXEC.
constexpr int16_t SwapNoStore = -5;

// The caller's progress procedure: stage and value (see RunSwapped).
using SwapNotify = void (*)(uint8_t stage, uint16_t value);

void InitSwapEngine();
void SwapExitHandler();
// Runs `command`: through the interpreter named by COMSPEC ("/C " and the
// command; an empty command runs it interactively), or else as a program
// name and a tail split at the first blank. `swapFile` empty: no swap file
// may be used.
int16_t RunSwapped(const std::string& command, bool useInterpreter, SwapNotify notify, const std::string& swapFile);

// Inside the engine.
bool ReserveSwapStore(uintptr_t heapTop, const std::string& swapFile);
void ReleaseSwapStore();
int64_t LinearDistance(uintptr_t a, uintptr_t b);
