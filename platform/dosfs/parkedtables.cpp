// The scratch file the large name tables wait in.
#include "platform/dosfs/parkedtables.h"

#include "platform/dosfs/statedata.h"
#include "platform/host/exitchain.h"
#include "platform/host/hostfd.h"
#include "platform/host/scratchfile.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Tables of at least this many bytes are parked (a directory of about
// 4,000 aliases); the small ones stay, as they cost less than reading one
// back.
constexpr size_t ParkFrom = 64 * 1024;

// The file and its end. Space a table left behind (it grew past its room,
// or its directory was forgotten) is not used again: it is no more than
// the tables' own growth.
struct TableParking {
    HostFd File;
    off_t End = 0;
};

TableParking& Parking() {
    static TableParking parking;
    return parking;
}

}  // namespace

void ParkLargeNameTables() {
    DosState& s = StateInPlace();
    if (s.Store) return;
    TableParking& parking = Parking();
    for (auto& [dir, table] : s.Tables) {
        if (table->IsParked() || table->Bytes() < ParkFrom) continue;
        if (!parking.File) parking.File = HostFd(MakeScratchFile("dorva-name-tables"));
        // Without a scratch file (or when it is full) the tables stay in
        // memory, as they always could.
        if (!parking.File || !table->Park(parking.File.Get(), parking.End)) return;
    }
}

NameTable& Unparked(NameTable& table) {
    if (table.IsParked() && !table.Unpark(Parking().File.Get())) {
        StateInPlace() = DosState();
        RunExitHandlers();
        std::fputs("DORVA: the DOS names could not be restored; the program ends.\n", stderr);
        std::fflush(stderr);
        TerminateProgram(1);
    }
    return table;
}

void UnparkNameTables() {
    for (auto& [dir, table] : StateInPlace().Tables) {
        Unparked(*table);
        table->ForgetParkedCopy();
    }
    // Nothing waits in the file now: its space is given back.
    TableParking& parking = Parking();
    if (parking.File && ::ftruncate(parking.File.Get(), 0) == 0) parking.End = 0;
}
