// Inside the DOS file services: the entry a DOS path names, reached
// beneath its drive's held root, and why a call that changes the disk was
// refused. Not for use above platform/.
#pragma once

#include "platform/dosfs/dospath.h"
#include "platform/host/hostfd.h"
#include "platform/dosfs/nametables.h"
#include "platform/dosfs/openbeneath.h"

#include <cstdint>
#include <string>

// A DOS path taken to the directory that holds its last name, with that
// entry when it exists.
struct EntryTarget {
    DriveAccess Access;
    DosPathParts Parts;
    bool IsRoot = false;
    bool ParentIsMountPoint = false;  // shown as empty: nothing in it can be reached
    uint32_t Dir = NoDir;
    HostFd DirFd;  // O_PATH
    bool Found = false;
    EntryInfo Entry;
};

// 0 when the directory part resolves (the entry itself may be missing),
// else 15, 21 or 3. A call that changes the disk (`changing`) reaches its
// directory from the drive's held root now and acts only when it and the
// entry are still what was listed (device and inode), else 5: a name that
// leads elsewhere meanwhile, or a directory moved out of the drive, is
// refused, never followed.
int LocateEntry(const std::string& path, EntryTarget& t, bool changing);
// As LocateEntry, for calls that act on an entry that must be there:
// the root is refused (5) and a missing entry is 2.
int LocateExistingEntry(const std::string& path, EntryTarget& t, bool changing);
// Whether the descriptor is the entry found: nothing was swapped in
// between the look and the open.
bool IsEntryFd(const EntryTarget& t, int fd);

// Why the last erase or create failed (DosLastFailure), set with the result
// code it goes with: a text of the program's, or the host's own words.
std::string& LastFailure();
int Refuse(int rc, const char* why);
int RefuseByHost(int rc, int error);
// As RefuseByHost for an erase: in the words the kill uses (leftcause.h).
int RefuseErase(int rc, int error);
