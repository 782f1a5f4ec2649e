// Interrupt vectors (functions 35h and 25h). A vector is a pointer to the
// first code byte of its handler; null means none. On the host two of them
// have an effect of their own: while INT 23h (Ctrl-C) or INT 1Bh
// (Ctrl-Break) points at an IRET byte, SIGINT or SIGQUIT sent to the
// program does nothing; pointed anywhere else, the signal is handled as
// it was before (it ends the program through the exit chain).
#pragma once

#include <cstdint>

constexpr uint8_t IretInstruction = 0xCF;
constexpr uint8_t VectorCtrlBreak = 0x1B;
constexpr uint8_t VectorCtrlC = 0x23;

using DosVector = const uint8_t*;

DosVector DosGetVector(uint8_t number);
void DosSetVector(uint8_t number, DosVector handler);

// The vectors a language run-time hooks for itself (Ctrl-C, Ctrl-Break,
// critical error) exchanged with the ones the system had at start-up, so
// that a program run meanwhile meets the system's own.
void DosSwapVectors();
