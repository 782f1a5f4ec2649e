// The resident swap core: stores the memory image in the swap file the
// engine made, shrinks the program's memory block to its resident part, runs
// the program through EXEC, grows the block back and brings the image
// back. Everything it uses while the image is out lies in its work area.
#pragma once

#include "platform/process/dosprocess.h"
#include "platform/process/exec.h"
#include "platform/process/fcb.h"
#include "platform/process/vectors.h"

#include <cstdint>
#include <string>

// The EXEC data the core builds before the block is shrunk.
struct ExecData {
    ExecParameterBlock Block;
    FcbArea FirstFcb;
    FcbArea SecondFcb;
    std::string ProgramPath;  // at most 63 characters (the NUL is the string's own)
    uint8_t CommandTail[128];  // a length byte, at most 126 characters, a carriage return
};

struct ResidentWorkArea {
    int64_t ImageSize = 0;
    uint16_t FileHandle = 0;
    int16_t RunResult = 0;
    int64_t BytesLeft = 0;
    uint16_t SavedCursor = 0;
    uint8_t BreakHandler = IretInstruction;  // INT 1Bh and 23h point here during the run
    size_t FullBlockSize = 0;
    DosVector SavedCtrlBreak = nullptr;
    DosVector SavedCtrlC = nullptr;
    DosTransferAddress SavedTransfer = nullptr;
    ExecData Exec;
};

extern ResidentWorkArea Resident;

// What SwapOutAndRun answers when the image could not be stored.
constexpr int16_t SwapNotRun = 1;

// Stores the first `imageBytes` of the heap in the swap file open as
// `swapFile` (swapfile.h) and runs the program. Both strings of at most
// 127 characters. 0, SwapNotRun or the DOS error of EXEC; the program ends
// with exit code 1 when the image cannot come back.
int16_t SwapOutAndRun(int64_t imageBytes, uint16_t swapFile, const std::string& programPath,
                      const std::string& commandTail);
