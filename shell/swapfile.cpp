#include "shell/swapfile.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/process/dosprocess.h"
#include "platform/process/handles.h"
#include "shell/swapengine.h"

namespace {

constexpr uint16_t DosThree = 0x0300;
// Read and write, deny all sharing, not inherited.
constexpr uint8_t PrivateAccess = 0x92;

// The full DOS path of the swap file, fixed when it is made: a command
// run meanwhile cannot make it name another place.
std::string SwapFilePath;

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

bool CreateSwapFile(uint16_t& handle) {
    SwapFilePath = FullPath(SwapFileName);
    // A file left by an earlier run loses read-only (and goes, so the new
    // one is made afresh and is this program's own).
    DosSetAttributes(SwapFilePath, 0);
    DosErase(SwapFilePath);
    uint16_t created = 0;
    if (DosHandleCreate(SwapFilePath, HideSwapFile ? (AttrHidden | AttrSystem) : 0, created) != DosOk) return false;
    if (DosVersion() < DosThree) {
        handle = created;
        return true;
    }
    uint16_t reopened = 0;
    bool ok = DosHandleClose(created) == DosOk && DosHandleOpen(SwapFilePath, PrivateAccess, reopened) == DosOk;
    if (ok && DosHandleMakePrivate(reopened) != DosOk) {
        DosHandleClose(reopened);
        ok = false;
    }
    if (!ok) {
        // Made but not usable: not left behind either.
        DosErase(SwapFilePath);
        return false;
    }
    handle = reopened;
    return true;
}

void DeleteSwapFile(uint16_t handle) { DosHandleCloseAndErase(handle, SwapFilePath); }
