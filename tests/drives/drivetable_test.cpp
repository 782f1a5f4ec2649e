// The drive table over a drive map of temporary directories.
#include "drives/drivetable.h"

#include "platform/dosfs/drivemapstate.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Each test lays out host directories in Tree and hands them to UseDrives as letter=path pairs
// split by semicolons, with :removable after a floppy's path. Table entries are indexed by drive
// number, 1 for A to 26 for Z.
class DriveTableTest : public ::testing::Test {
protected:
    TempTree Tree;
    void TearDown() override { UseDrives(""); }
};

TEST_F(DriveTableTest, FloppiesAndAHardDisk) {
    UseDrives("A=" + Tree.Dir("a") + ":removable;B=" + Tree.Dir("b") + ":removable;C=" + Tree.Dir("c"));
    DriveTable t;
    // The count takes in removable drives as well: A, B and C give 3.
    EXPECT_EQ(BuildDriveTable(t), 3);
    EXPECT_TRUE(t.Entry[1].Exists);
    EXPECT_TRUE(t.Entry[1].Removable);
    EXPECT_TRUE(t.Entry[2].Exists);
    EXPECT_TRUE(t.Entry[2].Removable);
    EXPECT_TRUE(t.Entry[3].Exists);
    EXPECT_FALSE(t.Entry[3].Removable);
    for (int d = 4; d <= 26; d++) EXPECT_FALSE(t.Entry[d].Exists) << d;

    FindSubstitutedDrives(t);
    EXPECT_FALSE(t.Entry[3].Mapped);
    // A hard drive that is not mapped still gets its own root as text, so Mapped, not the text,
    // tells whether it is mapped.
    EXPECT_EQ(t.Entry[3].MappedFrom, "C:\\");
    // Floppies are never asked.
    EXPECT_FALSE(t.Entry[1].Mapped);
    EXPECT_EQ(t.Entry[1].MappedFrom, "");
}

TEST_F(DriveTableTest, BuildingLeavesTheMappingAlone) {
    UseDrives("C=" + Tree.Dir("c"));
    DriveTable t;
    // The mapping fields are filled before the build to show that it rewrites Exists but keeps
    // them. Entry 5 is stale, and the count of 1 shows that it is not counted.
    t.Entry[3].Mapped = true;
    t.Entry[3].MappedFrom = "\\\\SERVER\\VOL1";
    t.Entry[5].Exists = true;  // a drive gone since the last build
    EXPECT_EQ(BuildDriveTable(t), 1);
    EXPECT_TRUE(t.Entry[3].Mapped);
    EXPECT_EQ(t.Entry[3].MappedFrom, "\\\\SERVER\\VOL1");
    EXPECT_FALSE(t.Entry[5].Exists);
}

TEST_F(DriveTableTest, ADriveInsideAnotherMapsFromItsDosPath) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/work");
    UseDrives("C=" + c + ";E=" + c + "/work;G=" + Tree.Dir("g"));
    DriveTable t;
    EXPECT_EQ(BuildDriveTable(t), 3);
    FindSubstitutedDrives(t);
    EXPECT_FALSE(t.Entry[3].Mapped);
    EXPECT_TRUE(t.Entry[5].Exists);
    EXPECT_FALSE(t.Entry[5].Removable);
    EXPECT_TRUE(t.Entry[5].Mapped);
    // The host directory c/work is named through the drive that holds it, in capitals. G lies
    // outside C, so it maps to itself.
    EXPECT_EQ(t.Entry[5].MappedFrom, "C:\\WORK");
    EXPECT_FALSE(t.Entry[7].Mapped);
    EXPECT_EQ(t.Entry[7].MappedFrom, "G:\\");
}

TEST_F(DriveTableTest, LongCanonicalNamesAreCutAtForty) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee");
    UseDrives("C=" + c + ";E=" + c + "/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee");
    DriveTable t;
    BuildDriveTable(t);
    FindSubstitutedDrives(t);
    EXPECT_TRUE(t.Entry[5].Mapped);
    // The full name has 47 characters. The first 40 are C:\, four names of eight with their
    // backslashes (3 + 36 = 39) and one E.
    EXPECT_EQ(t.Entry[5].MappedFrom, std::string("C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE").substr(0, 40));
}

TEST_F(DriveTableTest, ARemovableDriveInsideAnotherIsNotAsked) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/media");
    UseDrives("A=" + c + "/media:removable;C=" + c);
    DriveTable t;
    BuildDriveTable(t);
    t.Entry[1].Mapped = true;  // reset by the search whatever it held
    FindSubstitutedDrives(t);
    EXPECT_FALSE(t.Entry[1].Mapped);
    EXPECT_EQ(t.Entry[1].MappedFrom, "");
}

TEST_F(DriveTableTest, WithoutNetworkDrivesNothingChanges) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/work");
    UseDrives("C=" + c + ";E=" + c + "/work");
    DriveTable t;
    BuildDriveTable(t);
    FindSubstitutedDrives(t);
    // Copied after the substitution search, so that entry 5 already holds a mapping which
    // FindNetworkDrives has to keep.
    DriveTable before = t;
    FindNetworkDrives(t);
    for (int d = 1; d <= 26; d++) {
        EXPECT_EQ(t.Entry[d].Mapped, before.Entry[d].Mapped) << d;
        EXPECT_EQ(t.Entry[d].MappedFrom, before.Entry[d].MappedFrom) << d;
    }
}

// A drive that shows a saved scan is listed as a fixed drive and never
// asked where it lies on the host: here its map entry still names a
// directory inside C: (which the true-name query would give as C:\WORK)
// and a network name, and neither reaches the table.
TEST_F(DriveTableTest, ASavedScanIsAFixedDriveThatIsNeverAsked) {
    std::string c = Tree.Dir("c");
    Tree.Dir("c/work");
    UseDrives("C=" + c + ";E=" + c + "/work;T=" + c + "/work:removable");
    DriveMapInPlace().Map[20].SavedScan = "/srv/scans/data.json";
    DriveMapInPlace().Map[20].NetworkName = "\\\\SERVER\\SHARE";
    DriveTable t;
    EXPECT_EQ(BuildDriveTable(t), 3);
    FindSubstitutedDrives(t);
    FindNetworkDrives(t);
    EXPECT_TRUE(t.Entry[20].Exists);
    EXPECT_FALSE(t.Entry[20].Removable) << "no floppy prompt for a file";
    EXPECT_EQ(t.Entry[20].SavedScan, "/srv/scans/data.json");
    EXPECT_FALSE(t.Entry[20].Mapped);
    EXPECT_EQ(t.Entry[20].MappedFrom, "");
    // The host drives beside it are asked as before.
    EXPECT_TRUE(t.Entry[5].Mapped);
    EXPECT_EQ(t.Entry[5].MappedFrom, "C:\\WORK");
    EXPECT_EQ(t.Entry[3].SavedScan, "");
    EXPECT_EQ(t.Entry[5].SavedScan, "");
}

}  // namespace
