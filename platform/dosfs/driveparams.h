// Allocation information (function 1Ch) and the drive parameter block
// (function 32h), answered from the drive map: a removable drive is a
// 1.44 MB floppy, a fixed one a fixed disk, and a drive whose root lies
// inside another drive's tree shares that drive's parameter block.
#pragma once

#include <cstdint>

// The fields of a parameter block that callers read, with their offsets.
struct DriveParameterBlock {
    uint8_t Drive = 0;            // 00h: 0 = A
    uint8_t FatCount = 0;         // 08h
    uint16_t HighestCluster = 0;  // 0Dh
    uint16_t SectorsPerFat = 0;   // 0Fh
    uint8_t Media = 0;            // 17h
};

// 1Ch: the media byte of drive n (1 = A). False (AL = FFh) for no such drive.
bool DosAllocationInfo(int drive, uint8_t& media);
// 32h: false (AL = FFh) for no such drive and for a network drive.
bool DosDriveParameters(int drive, DriveParameterBlock& block);
