/*
 * Sorts a drive letter into a DriveKind by testing the alias first, then the FAT count, then the
 * media byte, with the cluster count separating formats that share a byte.
 */
#include "shell/drivekind.h"

#include "platform/dosfs/driveparams.h"
#include "platform/process/dosprocess.h"

DriveKind ClassifyDrive(char letter, char& realLetter) {
    realLetter = letter;
    char upper = (letter >= 'a' && letter <= 'z') ? char(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper > 'Z') return NoDrive;
    int n = upper - 'A' + 1;
    uint8_t media = 0;
    if (!DosAllocationInfo(n, media)) return NoDrive;
    DriveParameterBlock dpb;
    if (!DosDriveParameters(n, dpb)) return NoDrive;
    if ((DosVersion() >> 8) == 4 && media == 0xFF) media = dpb.Media;
    // The block counts drives from 0 and n from 1: if D: (n = 4) reports drive 2, it is an alias
    // of C:.
    if (dpb.Drive != n - 1) {
        realLetter = char('A' + dpb.Drive);
        return AliasDrive;
    }
    // Tested before the media byte, so a single-FAT drive reporting F8h is not taken for a fixed
    // disk.
    if (dpb.FatCount == 1) return RamDisk;
    if (media == 0xF8) return FixedDisk;
    if (media == 0xFD && dpb.SectorsPerFat != 2) return SingleSidedFd;
    if (media >= 0xF9) {
        switch (dpb.HighestCluster) {
            case 355: return Floppy360;
            case 714:
            case 1423: return Floppy720;
            case 2372: return Floppy1200;
            default: return FloppyOther;
        }
    }
    if (media == 0xF0 && dpb.HighestCluster == 2848) return Floppy1440;
    return OtherDrive;
}

bool IsFloppyDrive(char letter) {
    char real = letter;
    DriveKind kind = ClassifyDrive(letter, real);
    // An alias of an alias is followed; a loop of them cannot go on forever.
    for (int hops = 0; kind == AliasDrive && hops < 26; hops++) kind = ClassifyDrive(real, real);
    // Relies on the enum order: kinds 0 to 4 count as floppies, while NoDrive and an unresolved
    // alias do not.
    return kind <= FloppyOther;
}
