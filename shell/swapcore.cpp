// The core copies the image to the swap file in pieces of 32 KB and
// touches nothing of the image between the shrink and the copy back: the
// image's pages are given back to the host meanwhile.
#include "shell/swapcore.h"

#include "platform/console/videobios.h"
#include "platform/process/filehandles.h"
#include "platform/process/heap.h"
#include "platform/process/memory.h"
#include "platform/host/exitchain.h"
#include "shell/swapfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ResidentWorkArea Resident;

namespace {

constexpr int64_t FilePieceBytes = 32768;

const char OutText[] = "Swapping out...";
const char OutEraser[] = "\r               \r";
const char InText[] = "\r\nSwapping in...";
const char InEraser[] = "\r              \r";

void Say(const char* text, size_t length) {
    size_t written = 0;
    DosHandleWrite(StdErrHandle, text, length, written);
}

bool WriteHeader(uint64_t checksum) {
    int64_t at = 0;
    SwapFileHeader header = MakeSwapHeader(uint64_t(Resident.ImageSize), checksum);
    size_t moved = 0;
    return DosHandleSeek(Resident.FileHandle, 0, 0, at) == 0 &&
           DosHandleWrite(Resident.FileHandle, &header, sizeof header, moved) == 0 && moved == sizeof header;
}

// Coming back, the header must be this image's, and the checksum of what
// was read that of what was written: a file the command damaged ends the
// program like one it cut short or made longer.
bool ReadHeader(SwapFileHeader& header) {
    int64_t at = 0;
    size_t moved = 0;
    if (DosHandleSeek(Resident.FileHandle, 0, 0, at) != 0 ||
        DosHandleRead(Resident.FileHandle, &header, sizeof header, moved) != 0 || moved != sizeof header) {
        return false;
    }
    return IsSwapFileHeader(reinterpret_cast<const uint8_t*>(&header), sizeof header) &&
           header.ImageBytes == uint64_t(Resident.ImageSize);
}

// The swap file: the header, then the image in pieces. The checksum is
// known only when the last piece is written, so the header is written
// twice.
bool CopyFile(bool storing) {
    SwapFileHeader header;
    if (storing ? !WriteHeader(0) : !ReadHeader(header)) return false;
    uint8_t* image = SwapImage();
    uint64_t sum = SwapChecksumStart;
    Resident.BytesLeft = Resident.ImageSize;
    while (Resident.BytesLeft > 0) {
        size_t n = size_t(std::min(Resident.BytesLeft, FilePieceBytes));
        uint8_t* piece = image + size_t(Resident.ImageSize - Resident.BytesLeft);
        size_t moved = 0;
        if (storing) sum = SwapChecksum(sum, piece, n);
        int rc = storing ? DosHandleWrite(Resident.FileHandle, piece, n, moved)
                         : DosHandleRead(Resident.FileHandle, piece, n, moved);
        if (rc != 0 || moved != n) return false;
        if (!storing) sum = SwapChecksum(sum, piece, n);
        Resident.BytesLeft -= int64_t(n);
    }
    if (!storing) {
        // The file holds the image and no more: one that grew meanwhile
        // was written by someone else, whatever its image reads like.
        uint8_t beyond = 0;
        size_t more = 0;
        return DosHandleRead(Resident.FileHandle, &beyond, 1, more) == 0 && more == 0 && sum == header.Checksum;
    }
    if (!WriteHeader(sum)) return false;
    // Closing a duplicate brings the file's entry up to date while the
    // file stays open.
    uint16_t duplicate = 0;
    if (DosHandleDuplicate(Resident.FileHandle, duplicate) == 0) DosHandleClose(duplicate);
    return true;
}

void PutBreakVectorsBack() {
    DosSetVector(VectorCtrlBreak, Resident.SavedCtrlBreak);
    DosSetVector(VectorCtrlC, Resident.SavedCtrlC);
}

// The image cannot come back: nothing of the program above the boundary
// can run any more. The exit chain gives the terminal back and releases
// the store; then the user is told why, on the screen given back.
[[noreturn]] void Abandon() {
    PutBreakVectorsBack();
    RunExitHandlers();
    std::fputs("DORVA: the swapped memory could not be restored; the program ends.\n", stderr);
    std::fflush(stderr);
    DosTerminate(1);
}

void BuildExecData(const std::string& programPath, const std::string& commandTail) {
    ExecData& e = Resident.Exec;
    e.ProgramPath = programPath.substr(0, 63);
    size_t length = std::min<size_t>(commandTail.size(), 126);
    e.CommandTail[0] = uint8_t(length);
    std::memcpy(e.CommandTail + 1, commandTail.data(), length);
    e.CommandTail[1 + length] = '\r';
    std::string tail(reinterpret_cast<const char*>(e.CommandTail + 1), length);
    FcbParse first = DosParseFileName(tail, 0, e.FirstFcb);
    DosParseFileName(tail, first.Next, e.SecondFcb);
    e.Block.Environment = nullptr;  // the program's own
    e.Block.CommandTail = e.CommandTail;
    e.Block.FirstFcb = &e.FirstFcb;
    e.Block.SecondFcb = &e.SecondFcb;
}

}  // namespace

int16_t SwapOutAndRun(int64_t imageBytes, uint16_t swapFile, const std::string& programPath,
                      const std::string& commandTail) {
    Resident.ImageSize = imageBytes;
    Resident.FileHandle = swapFile;
    Resident.RunResult = SwapNotRun;

    Resident.SavedCtrlBreak = DosGetVector(VectorCtrlBreak);
    Resident.SavedCtrlC = DosGetVector(VectorCtrlC);
    DosSetVector(VectorCtrlBreak, &Resident.BreakHandler);
    DosSetVector(VectorCtrlC, &Resident.BreakHandler);
    Say(OutText, sizeof OutText - 1);

    HeapOpenImage();
    if (!CopyFile(true)) {
        // Nothing ran; the out text is taken off the line again.
        Say(OutEraser, sizeof OutEraser - 1);
        HeapCloseImage();
        PutBreakVectorsBack();
        return Resident.RunResult;
    }
    Say(OutEraser, sizeof OutEraser - 1);
    Resident.SavedTransfer = DosGetTransferAddress();
    Resident.FullBlockSize = DosMemoryBlockParagraphs();
    BuildExecData(programPath, commandTail);

    if (DosResizeMemoryBlock(ResidentParagraphs) == 0) {
        Resident.RunResult = int16_t(DosExec(Resident.Exec.ProgramPath, Resident.Exec.Block));
        if (DosResizeMemoryBlock(Resident.FullBlockSize) != 0) Abandon();
    }

    DosSetTransferAddress(Resident.SavedTransfer);
    DosSetVector(VectorCtrlBreak, &Resident.BreakHandler);
    DosSetVector(VectorCtrlC, &Resident.BreakHandler);
    Resident.SavedCursor = BiosReadCursor();
    Say(InText, sizeof InText - 1);
    if (!CopyFile(false)) Abandon();
    HeapCloseImage();
    Say(InEraser, sizeof InEraser - 1);
    BiosSetCursor(Resident.SavedCursor);
    PutBreakVectorsBack();
    return Resident.RunResult;
}
