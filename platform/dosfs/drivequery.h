// The DOS drive queries the drive table is built from, answered from the
// drive map.
#pragma once

#include <cstdint>
#include <string>

// IOCTL 4408h: 0 removable, 1 fixed, 0x0F no such drive.
int DosIoctlRemovable(int drive);
// Function 60h on "X:\": the canonical name of a drive's root. 0 done, 3 path
// not found, 15 no such drive. A drive whose root lies inside another drive's
// tree on the same file system answers that drive's DOS path ("C:\WORK"),
// named as a search there shows it. A longer path answers the canonical root
// and its names ("E:\SRC" -> "C:\WORK\SRC"), "." and ".." applied.
int DosTrueName(const std::string& path, std::string& canonical);
// Function 5F02h: entry `index` of the redirection list. False at the end.
struct DosRedirection {
    uint8_t Status = 0;      // 0 valid
    uint8_t DeviceType = 0;  // 4 disk drive, 3 printer
    std::string LocalName;   // "F:"
    std::string NetworkName; // "\\SERVER\SHARE"
};
bool DosRedirectionEntry(int index, DosRedirection& entry);
// Multiplex 7A00h: 0xFF when a network is installed (some drive is a network drive).
uint8_t DosNetworkInstallCheck();
