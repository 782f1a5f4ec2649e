// EXEC (function 4B00h): runs a program and waits for it. On the host it
// runs in a pseudo-terminal of 80 x 25 whose screen is the program's own
// (commandscreen.h): its output is drawn into the cell buffer as it comes,
// the keys typed meanwhile go to it, and what it left on the screen stays.
#pragma once

#include "platform/process/fcb.h"

#include <cstdint>
#include <string>
#include <vector>

struct ExecParameterBlock {
    // Null: the program's own environment.
    const std::vector<std::string>* Environment = nullptr;
    // A length byte, that many characters, a carriage return.
    const uint8_t* CommandTail = nullptr;
    const FcbArea* FirstFcb = nullptr;
    const FcbArea* SecondFcb = nullptr;
};

// `program` is a DOS path ("C:\BIN\X") or a host path ("/bin/sh"), CP437.
// 0 when the program was started and has ended (its exit code is not
// kept), else a DOS error: 2 not found, 5 access denied (not a program, or
// not allowed), 8 no room for it (no pseudo-terminal, no process).
int DosExec(const std::string& program, const ExecParameterBlock& block);

// The host arguments for a program and its command tail (the tail's
// characters only): a tail of "/C " and a command becomes -c and the
// command, as a POSIX shell takes it; any other tail is split at blanks.
std::vector<std::string> ExecArguments(const std::string& program, const std::string& tail);
