// The host's mount table, as the drive map and the drive queries read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One line of /proc/self/mountinfo.
struct MountInfoEntry {
    uint64_t Id = 0;
    uint64_t ParentId = 0;
    unsigned Major = 0, Minor = 0;
    std::string Root;        // the directory of the file system mounted here ("/" unless a bind mount)
    std::string MountPoint;
    std::string FsType;
    std::string Source;
};

// Parses mountinfo text; lines that do not parse are skipped.
std::vector<MountInfoEntry> ParseMountInfo(const std::string& text);
bool IsNetworkFileSystem(const std::string& fsType);
// Block devices, network file systems and the few local file systems with
// no device (zfs): what a user browses. Not proc, sysfs, tmpfs and the like.
bool IsBrowsableMount(const MountInfoEntry& m);
// What the letter assignment asks of the host about a mount.
struct MountProbe {
    std::function<bool(const MountInfoEntry&)> IsRemovable;
    // The mount point is a directory that shows this mount (not hidden by a
    // later mount over it or over a parent).
    std::function<bool(const MountInfoEntry&)> IsReachable;
};
MountProbe HostMountProbe();

// The mount that holds a host path: the one with the mount id when it is
// known, else the last mount whose mount point holds the path. Null when
// none does.
const MountInfoEntry* MountHolding(const std::vector<MountInfoEntry>& mounts, const std::string& path,
                                   bool hasId, uint64_t mountId);
