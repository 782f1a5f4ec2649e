#include "shell/swapfile.h"

#include "platform/console/terminal_signals.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/host/checksum.h"
#include "platform/process/filehandles.h"

#include <cstring>

namespace {

constexpr char Magic[8] = {'D', 'O', 'R', 'V', 'A', 'S', 'W', 'P'};
constexpr uint32_t FormatVersion = 1;

// The full DOS path of the swap file, fixed when it is made.
std::string FullPath(const std::string& name) {
    std::string rest = name;
    int drive = DosCurrentDrive();
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = rest[0];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        drive = letter - 'A' + 1;
        rest = rest.substr(2);
    }
    std::string path = std::string(1, char('A' + drive - 1)) + ":";
    if (rest.empty() || rest[0] != '\\') {
        std::string dir = DosCurrentDirectoryOf(drive);
        path += dir == "\\" ? "\\" : dir + "\\";
    }
    return path + rest;
}

}  // namespace

SwapFileHeader MakeSwapHeader(uint64_t imageBytes, uint64_t checksum) {
    SwapFileHeader h;
    std::memcpy(h.Magic, Magic, sizeof Magic);
    h.Version = FormatVersion;
    h.HeaderBytes = uint32_t(SwapHeaderBytes);
    h.ImageBytes = imageBytes;
    h.Checksum = checksum;
    return h;
}

bool IsSwapFileHeader(const uint8_t* head, size_t length) {
    if (length < SwapHeaderBytes) return false;
    SwapFileHeader h;
    std::memcpy(&h, head, sizeof h);
    return std::memcmp(h.Magic, Magic, sizeof Magic) == 0 && h.Version == FormatVersion &&
           h.HeaderBytes == SwapHeaderBytes;
}

uint64_t SwapChecksum(uint64_t sum, const uint8_t* piece, size_t length) { return FoldChecksum(sum, piece, length); }

bool CreateSwapFile(const std::string& name, uint16_t& handle) {
    // Made new: a file already under the name is replaced only when it is
    // a swap file an earlier run left (its name goes; the file is neither
    // opened for writing nor made writable first). Anybody else's stays.
    uint16_t made = 0;
    if (DosHandleCreateNew(FullPath(name), IsSwapFileHeader, made) != 0) return false;
    // Deny-all sharing while the command runs.
    if (DosHandleMakePrivate(made) != 0) {
        DosHandleCloseAndErase(made);
        return false;
    }
    handle = made;
    // A crash cannot run the exit chain: it removes the file itself, by
    // what is prepared here.
    if (const DosNewFile* file = DosHandleNewFile(made)) {
        SetCrashUnlink(file->DirFd, file->Host.c_str(), file->Device, file->Ino);
    }
    return true;
}

void DeleteSwapFile(uint16_t handle) {
    SetCrashUnlink(-1, nullptr, 0, 0);
    DosHandleCloseAndErase(handle);
}
