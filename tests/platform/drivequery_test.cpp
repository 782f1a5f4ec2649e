// The drive queries the drive table is built from.
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/drivequery.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>

namespace {

class DriveQueryTest : public ::testing::Test {
protected:
    TempTree Tree;
    void TearDown() override {
        ::unsetenv("DORVA_DRIVES");
        ResetDriveMap();
    }
    std::string TrueName(const std::string& path, int expectedRc = DosOk) {
        std::string canonical;
        EXPECT_EQ(DosTrueName(path, canonical), expectedRc) << path;
        return canonical;
    }
};

TEST_F(DriveQueryTest, RemovableFixedAndMissingDrives) {
    UseDrives("A=" + Tree.Dir("floppy") + ":removable;C=" + Tree.Dir("disk"));
    EXPECT_EQ(DosIoctlRemovable(1), 0);
    EXPECT_EQ(DosIoctlRemovable(3), 1);
    EXPECT_EQ(DosIoctlRemovable(2), 0x0F);
    EXPECT_EQ(DosIoctlRemovable(26), 0x0F);
    EXPECT_EQ(DosIoctlRemovable(0), 0x0F);
}

TEST_F(DriveQueryTest, ADriveInsideAnotherAnswersThatDrivesPath) {
    Tree.Dir("work/src");
    Tree.Dir("My Documents/Letters 2024");
    Tree.Dir("elsewhere");
    std::string other = Tree.Dir("elsewhere/x");
    UseDrives("C=" + Tree.Root() + ";E=" + Tree.Root() + "/work;F=" + Tree.Root() +
              "/My Documents/Letters 2024;G=" + Tree.Root() + "/work/src;H=" + other);
    EXPECT_EQ(TrueName("C:\\"), "C:\\");
    EXPECT_EQ(TrueName("E:\\"), "C:\\WORK");
    EXPECT_EQ(TrueName("F:\\"), "C:\\MYDOCU~1\\LETTER~1");
    // Named from the outermost drive that holds it, as DOS names a
    // substitution by the real drive below it.
    EXPECT_EQ(TrueName("G:\\"), "C:\\WORK\\SRC");
    EXPECT_EQ(TrueName("H:\\"), "C:\\ELSEWH~1\\X");
    EXPECT_EQ(TrueName("e:\\src\\..\\Main.c"), "C:\\WORK\\MAIN.C");
    EXPECT_EQ(TrueName("C:\\A\\.\\B"), "C:\\A\\B");
    TrueName("Q:\\", DosInvalidDrive);
    // The names are those a search shows there.
    DosSearch s;
    bool seen = false;
    for (int rc = DosFindFirst("C:\\MYDOCU~1\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) {
        seen |= s.Found.Name == "LETTER~1";
    }
    EXPECT_TRUE(seen);
}

TEST_F(DriveQueryTest, DrivesInSeparateTreesArePlain) {
    UseDrives("C=" + Tree.Dir("one") + ";D=" + Tree.Dir("two") + ";E=" + Tree.Dir("one"));
    EXPECT_EQ(TrueName("D:\\"), "D:\\");
    EXPECT_EQ(TrueName("C:\\"), "C:\\");
    EXPECT_EQ(TrueName("E:\\"), "E:\\");  // the same directory is no directory inside it
}

TEST_F(DriveQueryTest, BindMountsMapThroughTheirSourceUnlessAMountIsInTheWay) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace here";
    }
    struct Unmount {
        std::vector<std::string> Points;
        ~Unmount() {
            for (size_t i = Points.size(); i-- > 0;) ::umount2(Points[i].c_str(), MNT_DETACH);
        }
    } unmount;
    std::string outer = Tree.Root() + "/outer";
    std::string hidden = Tree.Dir("outer/Hidden Place/x");
    std::string bound = Tree.Dir("bound");
    if (::mount(hidden.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
    unmount.Points.push_back(bound);
    // D: is a bind mount of a directory that lies inside C: on the same
    // file system.
    UseDrives("C=" + outer + ";D=" + bound);
    EXPECT_EQ(TrueName("D:\\"), "C:\\HIDDEN~1\\X");

    // Once another file system covers the way there, C: no longer reaches it.
    std::string cover = outer + "/Hidden Place";
    ASSERT_EQ(::mount("none", cover.c_str(), "tmpfs", 0, nullptr), 0);
    unmount.Points.push_back(cover);
    UseDrives("C=" + outer + ";D=" + bound + ";E=" + cover);
    EXPECT_EQ(TrueName("D:\\"), "D:\\");
    EXPECT_EQ(TrueName("E:\\"), "E:\\");  // another file system altogether
}

TEST_F(DriveQueryTest, NoNetworkDrivesWithoutNetworkFileSystems) {
    UseDrives("C=" + Tree.Root());
    DosRedirection r;
    EXPECT_FALSE(DosRedirectionEntry(0, r));
    EXPECT_EQ(DosNetworkInstallCheck(), 0);
}

}  // namespace
