// Inside the DOS file services: what the last listings of a directory
// showed of each entry, so that a command acts only on the entry it listed;
// and the host names of its aliases, which are mostly reached right after
// the listing (the file list, the kill command). Not for use above
// platform/.
#pragma once

#include "platform/dosfs/namedentry.h"
#include "platform/dosfs/names83.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Keeps a listing of a directory just read, with the names its table gave
// (each entry's Code).
void RememberListing(uint32_t dir, const std::vector<ListedEntry>& entries);
// The host name of an alias as a recent listing of its directory showed it.
bool RecentName(uint32_t dir, uint64_t code, std::string& host);
// Whether an entry of a directory (by its DOS name, with what it is now:
// EntryInfo of FindEntry) is the one the last listing of the directory
// showed: the same device, inode, type and, where the listing took it,
// birth or change time (an inode number is soon given to a new file).
// True when no listing showed that name.
bool IsListedEntry(uint32_t dir, const EntryInfo& now);
// An entry the services made or changed, open on fd: what a later check
// compares with.
void NoteMadeEntry(uint32_t dir, uint64_t code, int fd);
// Forgets the listings of a directory that the services removed.
void ForgetListings(uint32_t dir);
// Forgets every recent listing (their memory goes back).
void ForgetRecentListings();
