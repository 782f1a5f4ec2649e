#include "platform/dosfs/driveparams.h"

#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/drivequery.h"

#include <string>

namespace {

// The drive whose parameter block a drive has: its own, or that of the
// drive its root lies in. 0 for no such drive or a network drive.
int OwningDrive(int drive) {
    if (drive < 1 || drive > 26 || !DriveMapOf(drive).Exists) return 0;
    if (!DriveMapOf(drive).NetworkName.empty()) return 0;
    std::string root = std::string(1, char('A' + drive - 1)) + ":\\";
    std::string canonical;
    if (DosTrueName(root, canonical) != 0 || canonical.size() < 2 || canonical[1] != ':') return drive;
    int owner = canonical[0] - 'A' + 1;
    return (owner >= 1 && owner <= 26 && DriveMapOf(owner).Exists) ? owner : drive;
}

DriveParameterBlock BlockOf(int drive) {
    DriveParameterBlock b;
    b.Drive = uint8_t(drive - 1);
    b.FatCount = 2;
    if (DriveMapOf(drive).Removable) {
        b.Media = 0xF0;
        b.HighestCluster = 2848;
        b.SectorsPerFat = 9;
    } else {
        b.Media = 0xF8;
        b.HighestCluster = 65524;
        b.SectorsPerFat = 256;
    }
    return b;
}

}  // namespace

bool DosAllocationInfo(int drive, uint8_t& media) {
    int owner = OwningDrive(drive);
    if (owner == 0) {
        if (drive >= 1 && drive <= 26 && DriveMapOf(drive).Exists) {
            media = 0xF8;  // a network drive still answers allocation information
            return true;
        }
        return false;
    }
    media = BlockOf(owner).Media;
    return true;
}

bool DosDriveParameters(int drive, DriveParameterBlock& block) {
    int owner = OwningDrive(drive);
    if (owner == 0) return false;
    block = BlockOf(owner);
    return true;
}
