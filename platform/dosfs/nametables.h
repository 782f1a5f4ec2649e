// Inside the DOS file services: the 8.3 names of host entries. A directory
// whose files were named has a name table that gives each host name its DOS
// name once, for the run; a listing names the entries new to it. Not for
// use above platform/.
#pragma once

#include "platform/dosfs/namedentry.h"
#include "platform/dosfs/openbeneath.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// Finds a DOS name in a directory (naming new entries once when it is not
// known yet) and fills the entry's host name and lstat. False when no entry
// has it; `Code` and `Reserved` still tell about the name.
bool FindEntry(DriveAccess& access, uint32_t dir, int dirFd, const std::string& dosName, EntryInfo& entry);
// The host name for an entry the services create under a DOS name that
// FindEntry did not find, and naming it after it was made.
std::string HostNameForNew(uint32_t dir, const EntryInfo& missing);
void NameCreatedEntry(uint32_t dir, const EntryInfo& missing, const std::string& host, bool isDirectory);
// The DOS name of a host entry of a directory, naming new entries once.
bool DosNameOfHostEntry(DriveAccess& access, uint32_t dir, const std::string& host, std::string& dosName);
// The host name of a DOS name in a directory. A directory's is in its
// node; a name kept by its owner tells the host name itself; an alias's is
// in the recent listing, or the directory is read for the host name of its
// hash. New entries are named once when the name is not known. `reserved`
// tells whether the name was handed out.
bool HostNameIn(DriveAccess& access, uint32_t dir, uint64_t code, std::string& host, bool& reserved);

// Reads a directory's entries in host order, each with its DOS name.
// A mount point lists as empty. Outcome as OpenDirectory; the directory's
// own modification time in `dirTime`.
OpenOutcome ListDirectory(DriveAccess& access, uint32_t dir, std::vector<ListedEntry>& entries, time_t& dirTime);

// Forgets the names of a directory that the services removed.
void ForgetDirectory(uint32_t dir);
// Whether names were handed out in the directory beyond its subdirectories
// (then only its name table can name new entries).
bool HasNameTable(uint32_t dir);
// The DOS name the directory's name table gives a host name; false when it
// has none (or the directory has no table).
bool TableNameOf(uint32_t dir, std::string_view host, uint64_t& code);
// Names the subdirectories of a directory through its name table, as a
// listing would: the node and DOS name of every subdirectory found now.
OpenOutcome NameSubdirectoriesOf(DriveAccess& access, uint32_t dir, std::vector<std::pair<uint32_t, uint64_t>>& subdirs);
