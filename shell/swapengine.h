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

void InitSwapEngine();
void SwapExitHandler();
// Runs `command` through the interpreter named by COMSPEC ("/C " and the
// command as its tail), with the image in a swap file of the name
// `swapFile` (a DOS path; empty: none may be made, so nothing runs).
int16_t RunSwapped(const std::string& command, const std::string& swapFile);

// Inside the engine: the swap file for an image from the heap's start up
// to `heapTop`, made and removed.
bool ReserveSwapStore(uintptr_t heapTop, const std::string& swapFile);
void ReleaseSwapStore();
