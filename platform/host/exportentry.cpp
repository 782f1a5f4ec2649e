/*
 * Fills an item from a single statx call, then answers from those stored fields alone, so the
 * mount test and the info object cost no further system call.
 */
#include "platform/host/exportentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool StatExportItem(int dirFd, const char* name, ExportItem& item) {
    struct statx sx;
    unsigned mask = STATX_BASIC_STATS | STATX_MNT_ID;
    // On failure the item is left untouched, so a reused one still holds its earlier entry's
    // values.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return false;
    item.Stated = true;
    item.Mode = sx.stx_mode;
    item.Uid = sx.stx_uid;
    item.Gid = sx.stx_gid;
    item.Nlink = sx.stx_nlink;
    item.Size = sx.stx_size;
    item.Blocks = sx.stx_blocks;
    item.Ino = sx.stx_ino;
    item.Dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    item.HasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    item.MountId = sx.stx_mnt_id;
    item.Mtime = sx.stx_mtime.tv_sec;
    return true;
}

bool ExportItemOnMount(const ExportItem& item, const HostMount& mount) {
    // Bind mounts of one file system share a device number, which only the mount id tells apart.
    if (mount.HasId && item.HasMountId) return item.MountId == mount.Id;
    return item.Dev == mount.Device;
}

SavedInfo ExportItemInfo(const ExportItem& item, std::string_view name, uint64_t parentDev) {
    SavedInfo info;
    info.Name = name;
    info.HasSizes = true;
    info.Asize = item.Size;
    // statx counts blocks in 512-byte units whatever the file system's block size: 8 blocks give
    // 4096.
    info.Dsize = item.Blocks * 512;
    info.HasDev = item.Dev != parentDev;
    info.Dev = item.Dev;
    info.HasExtended = true;
    info.Uid = item.Uid;
    info.Gid = item.Gid;
    info.Mode = item.Mode;
    info.Mtime = item.Mtime;
    bool dir = S_ISDIR(item.Mode);
    info.NotReg = !dir && !S_ISREG(item.Mode);
    // A directory's link count can include its subdirectories' "..", so it doesn't signal hard
    // links.
    if (!dir && item.Nlink > 1) {
        info.HasLinks = true;
        info.Ino = item.Ino;
        info.Nlink = item.Nlink;
    }
    return info;
}
