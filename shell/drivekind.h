// What kind of drive a letter names, from its media byte and its drive
// parameter block, so that the swap file is kept off floppies.
#pragma once

#include <cstdint>

enum DriveKind : uint8_t {
    Floppy360 = 0,
    Floppy720 = 1,
    Floppy1200 = 2,
    Floppy1440 = 3,
    FloppyOther = 4,
    SingleSidedFd = 5,
    FixedDisk = 6,
    RamDisk = 7,
    AliasDrive = 8,
    OtherDrive = 9,
    NoDrive = 10,
};

// `realLetter` is the letter given, or for an alias the drive it stands for.
DriveKind ClassifyDrive(char letter, char& realLetter);
bool IsFloppyDrive(char letter);
