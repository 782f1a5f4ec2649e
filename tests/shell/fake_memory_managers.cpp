/*
 * Answers, inside the test process, the register-level calls an expanded memory manager and an
 * extended memory driver would get, with host vectors as their memory. Constructing a fake stores
 * its address in a file-wide pointer and installs the matching handler; calls work on that object
 * until its destructor takes the handler out, so one fake of each kind may live at a time. The
 * expanded side shows a page by copying it into a shared frame and copies it back when another
 * replaces it. The extended side moves bytes straight between blocks and host addresses.
 */
#include "shell/fake_memory_managers.h"

#include "platform/process/filehandles.h"
#include "platform/process/memdrivers.h"
#include "shell/extendedmemory.h"

#include <cstring>

namespace {

constexpr uint16_t FrameSegment = 0xE000;
constexpr size_t PageBytes = 16384;

// The call handlers use these two pointers without a check, so a call is valid only while the
// matching fake lives.
FakeExpandedManager* Ems = nullptr;
FakeExtendedDriver* Xms = nullptr;
const uint8_t EmsCode[1] = {0xEA};  // a far jump: anything but IRET
uint8_t Frame[4 * PageBytes];

// What physical page 0 shows: a handle's logical page, or nothing.
struct Mapping {
    bool Mapped = false;
    uint16_t Handle = 0;
    uint16_t Page = 0;
};
// Saved remembers which page was shown, not its bytes; those stay with the handle.
Mapping Current, Saved;

// Writes the frame back to the page it shows, then forgets the mapping. If the handle or page no
// longer exists, the frame's bytes are dropped.
void Unmap() {
    if (!Current.Mapped) return;
    auto it = Ems->Handles.find(Current.Handle);
    if (it != Ems->Handles.end() && Current.Page < it->second.size()) {
        std::memcpy(it->second[Current.Page].data(), Frame, PageBytes);
    }
    Current = Mapping{};
}

bool MapIn(uint16_t handle, uint16_t page) {
    auto it = Ems->Handles.find(handle);
    if (it == Ems->Handles.end() || page >= it->second.size()) return false;
    // The lookup above comes first, so a refused mapping leaves the present one alone. The
    // write-back must precede the copy below, which overwrites the frame; mapping the page already
    // shown therefore keeps its changes.
    Unmap();
    std::memcpy(Frame, it->second[page].data(), PageBytes);
    Current = Mapping{true, handle, page};
    return true;
}

void EmsCall(EmsRegisters& r) {
    uint8_t function = r.AH;
    // AH carries the function in and the status out. It is zeroed for success here, so the cases
    // below write it only to report a failure.
    r.AH = 0;
    switch (function) {
        case 0x41:
            if (Ems->FailFrame) {
                r.AH = 0x80;
            } else {
                r.BX = FrameSegment;
            }
            return;
        case 0x43: {
            if (r.BX > Ems->FreePages) {
                r.AH = 0x88;
                return;
            }
            // The lowest unused number from 1 is taken, so a released handle's number is given out
            // again.
            uint16_t handle = 1;
            while (Ems->Handles.count(handle)) handle++;
            Ems->Handles[handle].assign(r.BX, std::vector<uint8_t>(PageBytes, 0));
            Ems->FreePages = uint16_t(Ems->FreePages - r.BX);
            r.DX = handle;
            return;
        }
        case 0x44:
            Ems->MapCalls++;
            // Only physical page 0 exists. The call is counted before the tests, and MapIn runs
            // last: with FailMapCall = 2 the second call returns 8Ah and the frame still shows
            // what the first one mapped.
            if (r.AL != 0 || Ems->MapCalls == Ems->FailMapCall || !MapIn(r.DX, r.BX)) r.AH = 0x8A;
            return;
        case 0x45: {
            auto it = Ems->Handles.find(r.DX);
            if (it == Ems->Handles.end()) {
                r.AH = 0x83;
                return;
            }
            // The mapping is dropped without a write-back, as its pages are about to go. Were it
            // kept, a new reservation given the same number could have the old frame written into
            // it.
            if (Current.Mapped && Current.Handle == r.DX) Current = Mapping{};
            Ems->FreePages = uint16_t(Ems->FreePages + it->second.size());
            Ems->Handles.erase(it);
            return;
        }
        case 0x47:
            Ems->SaveCalls++;
            Saved = Current;
            return;
        case 0x48:
            Ems->RestoreCalls++;
            if (Saved.Mapped) {
                // Going through MapIn writes back the page mapped since the save before the saved
                // one returns.
                MapIn(Saved.Handle, Saved.Page);
            } else {
                Unmap();
            }
            return;
        default:
            r.AH = 0x84;
    }
}

uint8_t* FrameAt(uint16_t segment) { return segment == FrameSegment ? Frame : nullptr; }

const ExpandedManager Manager = {EmsCode, EmsCall, FrameAt};

// One end of a move: conventional memory (handle 0, a host address) or a block.
uint8_t* MoveEnd(uint16_t handle, uint64_t offset, uint32_t length) {
    if (handle == 0) return reinterpret_cast<uint8_t*>(uintptr_t(offset));
    auto it = Xms->Blocks.find(handle);
    // A range may end exactly at the end of its block; one byte more gives null.
    if (it == Xms->Blocks.end() || offset + length > it->second.size()) return nullptr;
    return it->second.data() + offset;
}

void XmsCall(XmsRegisters& r) {
    auto fail = [&r](uint8_t code) {
        r.AX = 0;
        r.BX = code;
    };
    switch (r.AH) {
        case 0x08:
            if (Xms->QueryError) return fail(Xms->QueryError);
            r.AX = Xms->FreeKb;
            r.DX = Xms->FreeKb;
            return;
        case 0x09: {
            if (r.DX > Xms->FreeKb) return fail(0xA0);
            uint16_t handle = 1;
            while (Xms->Blocks.count(handle)) handle++;
            Xms->Blocks[handle].assign(size_t(r.DX) * 1024, 0);
            Xms->FreeKb = uint16_t(Xms->FreeKb - r.DX);
            r.AX = 1;
            r.DX = handle;
            return;
        }
        case 0x0A: {
            if (Xms->ReleaseError) return fail(Xms->ReleaseError);
            auto it = Xms->Blocks.find(r.DX);
            if (it == Xms->Blocks.end()) return fail(0xA2);
            Xms->FreeKb = uint16_t(Xms->FreeKb + it->second.size() / 1024);
            Xms->Blocks.erase(it);
            r.AX = 1;
            return;
        }
        case 0x0B: {
            const ExtendedMoveRecord& m = *r.SI;
            // Recorded before the checks, so refused moves are listed too and the list's size is
            // the number of the current call.
            Xms->MoveLengths.push_back(m.Length);
            if (int(Xms->MoveLengths.size()) == Xms->FailMoveCall) return fail(0xA7);
            if (m.Length % 2) return fail(0xA7);
            uint8_t* from = MoveEnd(m.SourceHandle, m.SourceOffset, m.Length);
            uint8_t* to = MoveEnd(m.DestHandle, m.DestOffset, m.Length);
            if (!from || !to) return fail(0xA3);
            // Both ends may lie in the same block and overlap, which memcpy does not allow.
            std::memmove(to, from, m.Length);
            r.AX = 1;
            return;
        }
        default:
            return fail(0x80);
    }
}

}  // namespace

FakeExpandedManager::FakeExpandedManager(uint16_t freePages, bool ready, bool remote) : FreePages(freePages) {
    Ems = this;
    // The mappings outlive a fake, so each new one clears what an earlier one left.
    Current = Saved = Mapping{};
    DosInstallExpandedManager(&Manager);
    DosInstallCharacterDevice("EMMXXXX0", ready, remote);
}

FakeExpandedManager::~FakeExpandedManager() {
    DosInstallExpandedManager(nullptr);
    DosRemoveCharacterDevice("EMMXXXX0");
    Ems = nullptr;
}

std::vector<uint8_t> FakeExpandedManager::Contents(uint16_t handle) {
    std::vector<uint8_t> out;
    auto it = Handles.find(handle);
    if (it == Handles.end()) return out;
    for (size_t p = 0; p < it->second.size(); p++) {
        // Until it is unmapped, the shown page has its latest bytes only in the frame.
        const uint8_t* page = (Current.Mapped && Current.Handle == handle && Current.Page == p) ? Frame : it->second[p].data();
        out.insert(out.end(), page, page + PageBytes);
    }
    return out;
}

FakeExtendedDriver::FakeExtendedDriver(uint16_t freeKb) : FreeKb(freeKb) {
    Xms = this;
    DosInstallExtendedDriver(XmsCall);
    DetectExtendedDriver();
}

FakeExtendedDriver::~FakeExtendedDriver() {
    DosInstallExtendedDriver(nullptr);
    // Detection runs again once the driver is gone, so that the shell's record of it does not
    // outlast the fake.
    DetectExtendedDriver();
    Xms = nullptr;
}
