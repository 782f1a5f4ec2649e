// Drive letters for the host's mounts, and the drive list DORVA_DRIVES gives.
#pragma once

#include "platform/host/mounttable.h"

#include <string>
#include <vector>

// One drive letter of the map: whether it exists and the host directory it
// stands for.
struct DriveMapEntry {
    bool Exists = false;
    bool Removable = false;
    std::string HostRoot;      // absolute host directory, no trailing slash (except "/")
    std::string NetworkName;   // "\\SERVER\SHARE" for a network file system, else empty
    // The saved scan this drive shows instead of a host directory (the
    // file named to -f, "-" for standard input); empty for a host drive.
    // Nothing on the host is reached through such a drive.
    std::string SavedScan;
};

// "\\SERVER\SHARE" (upper case, CP437) from "server:/share",
// "user@server:/share" or "//server/share"; a bind mount's root is added.
std::string NetworkNameOf(const MountInfoEntry& m);

// Drive letters from a mount table: "/" is always C:, removable media take
// A: and B:, every other browsable mount (and any third removable one)
// from D: on, each group in mount-point order. Of several mounts on one
// mount point the last one counts. Fills map[1..26].
void DrivesFromMounts(const std::vector<MountInfoEntry>& mounts, const MountProbe& probe, DriveMapEntry (&map)[27]);

// Parses DORVA_DRIVES. False with a message naming the bad entry.
bool ParseDriveList(const std::string& text, DriveMapEntry (&map)[27], std::string& error);
