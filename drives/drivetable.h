// Which drive letters exist, which are removable, substituted or network drives.
#pragma once

#include <cstdint>
#include <string>

struct DriveEntry {
    bool Exists = false;
    bool Removable = false;
    bool Mapped = false;
    std::string MappedFrom;  // at most 40 characters
    // The file of the saved scan the drive shows (host text, "-" for
    // standard input); empty for a drive on the host. Such a drive is
    // never asked the host's questions: it has no disk behind it.
    std::string SavedScan;
};

// Entries 1 (A) .. 26 (Z); entry 0 is unused.
struct DriveTable {
    DriveEntry Entry[27];
};

extern DriveTable GlobalDriveTable;  // filled at start-up; only Exists is read

int BuildDriveTable(DriveTable& table);
void FindSubstitutedDrives(DriveTable& table);
void FindNetworkDrives(DriveTable& table);
