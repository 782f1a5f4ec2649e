// Inside the DOS file services: the drive map as it is held for the run,
// which drivemap.cpp fills once and answers from. It has a header of its
// own so that the tests, which map the drives anew for each case, can
// start from an empty map without the program carrying a way to forget
// it. Not for use above platform/.
#pragma once

#include "platform/dosfs/driveletters.h"
#include "platform/host/mounttable.h"

#include <vector>

struct DriveMapState {
    bool Loaded = false;
    DriveMapEntry Map[27];               // 1 (A) .. 26 (Z)
    std::vector<MountInfoEntry> Mounts;  // the mount table as read when the map was loaded
};

inline DriveMapState& DriveMapInPlace() {
    static DriveMapState map;
    return map;
}
