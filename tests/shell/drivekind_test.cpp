// The kind of a drive, from the drive map, and which drives count as floppies.
#include "shell/shell_fixture.h"

#include "platform/process/dosprocess.h"
#include "shell/drivekind.h"

namespace {

class DriveKindTest : public ShellTest {};

// E lies inside C's directory and F inside A's, so both are aliases whose real letter is the drive
// that holds them. F counts as a floppy because A does, and Q and 1 are not in the map and keep
// their own letter.
TEST_F(DriveKindTest, KindsComeFromTheDriveMap) {
    UseDrives("A=" + Tree.Dir("floppy") + ":removable;C=" + Tree.Dir("disk") + ";E=" + Tree.Dir("disk/work") +
              ";F=" + Tree.Dir("floppy/games"));
    struct Case {
        char Letter;
        DriveKind Kind;
        char Real;
        bool Floppy;
    };
    const Case cases[] = {
        {'A', Floppy1440, 'A', true}, {'a', Floppy1440, 'a', true}, {'C', FixedDisk, 'C', false},
        {'E', AliasDrive, 'C', false}, {'F', AliasDrive, 'A', true}, {'Q', NoDrive, 'Q', false},
        {'1', NoDrive, '1', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.Letter));
        // Zeroed each round, since no case expects 0 and a letter left unwritten would show.
        char real = 0;
        EXPECT_EQ(ClassifyDrive(c.Letter, real), c.Kind);
        EXPECT_EQ(real, c.Real);
        EXPECT_EQ(IsFloppyDrive(c.Letter), c.Floppy);
    }
}

}  // namespace
