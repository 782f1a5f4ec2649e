// One entry of a tree being exported: what the saved-scan file needs of it,
// taken with one statx call, and its info object. Not for use above
// platform/.
#pragma once

#include "platform/host/hostmount.h"
#include "platform/host/savedformat.h"

#include <cstdint>
#include <string_view>

// What the file needs of one entry, taken when the entry is written.
struct ExportItem {
    bool Stated = false;
    uint32_t Mode = 0, Uid = 0, Gid = 0, Nlink = 0;
    uint64_t Size = 0, Blocks = 0, Ino = 0, Dev = 0, MountId = 0;
    bool HasMountId = false;
    int64_t Mtime = 0;
};

// The entry `name` of the directory open on dirFd, not followed; false
// (errno set) when it cannot be stated.
bool StatExportItem(int dirFd, const char* name, ExportItem& item);
// Whether the directory `item` lies on the mount being exported.
bool ExportItemOnMount(const ExportItem& item, const HostMount& mount);
// Its info object's fields, the device written where it is not the parent's.
SavedInfo ExportItemInfo(const ExportItem& item, std::string_view name, uint64_t parentDev);
