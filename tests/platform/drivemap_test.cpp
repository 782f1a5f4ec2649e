// The drive map: DORVA_DRIVES, and the letters a mount table gives.
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/driveletters.h"
#include "platform/host/mounttable.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Tests how drive letters come to stand for host directories. The fixture's tests build real
// directories, load a map over them and ask for each drive by number; MapHostDirectory then adds
// to that loaded map. The mount table tests work on text alone: ParseMountInfo turns it into
// entries, and DrivesFromMounts fills a local array from them, with lambdas answering for the
// devices. The loaded map and DORVA_DRIVES outlive a test, so the fixture clears both after each
// one.
class DriveMapTest : public ::testing::Test {
protected:
    TempTree Tree;
    // The variable goes first, so that no map loaded from the reset onwards can take up this
    // test's directories, which belong to its own tree.
    void TearDown() override {
        ::unsetenv("DORVA_DRIVES");
        ResetDriveMap();
    }
};

TEST_F(DriveMapTest, DorvaDrivesIsTheWholeMap) {
    std::string home = Tree.Dir("home/me");
    std::string usb = Tree.Dir("media/usb");
    Tree.Link("via-link", "home/me");
    // One value holds the spellings that must be accepted: a small letter, a slash at the end,
    // blanks around an entry, an empty last entry and a symbolic link as the directory.
    UseDrives("c=" + home + "/;A=" + usb + ":removable; D=" + Tree.Root() + "/via-link ;");
    EXPECT_TRUE(DriveMapOf(3).Exists);
    EXPECT_FALSE(DriveMapOf(3).Removable);
    // The slash given after the directory is not kept in the root.
    EXPECT_EQ(DriveMapOf(3).HostRoot, home);
    EXPECT_TRUE(DriveMapOf(1).Exists);
    EXPECT_TRUE(DriveMapOf(1).Removable);
    EXPECT_EQ(DriveMapOf(1).HostRoot, usb);
    EXPECT_EQ(DriveMapOf(4).HostRoot, home);  // the host's own name for it
    EXPECT_TRUE(DriveMapOf(3).NetworkName.empty());
    for (int d : {2, 5, 26}) EXPECT_FALSE(DriveMapOf(d).Exists) << d;
    // Drives count from 1 for A to 26 for Z; a number on either side of that range must be
    // answered as a missing drive.
    EXPECT_FALSE(DriveMapOf(0).Exists);
    EXPECT_FALSE(DriveMapOf(27).Exists);
}

TEST_F(DriveMapTest, ABadEntryIsNamedInTheMessage) {
    std::string dir = Tree.Dir("d");
    std::string file = Tree.File("f", 1);
    const struct {
        std::string Value;
        std::string Entry;  // the text the message must name
        std::string Why;
    } cases[] = {
        {"C=" + dir + ";D=" + dir + "/missing", "D=" + dir + "/missing", "no such directory"},
        {"C=" + file, "C=" + file, "is not a directory"},
        {"1=" + dir, "1=" + dir, "not a drive letter"},
        {"C=" + dir + ";c=" + dir, "c=" + dir, "given twice"},
        {"C" + dir, "C" + dir, "expected a drive letter"},
        {"C:" + dir, "C:" + dir, "expected a drive letter"},
        {"C=relative/path", "C=relative/path", "not an absolute host directory"},
        {"C=", "C=", "expected a drive letter"},
        {";;", "", "names no drive"},
    };
    for (const auto& c : cases) {
        ::setenv("DORVA_DRIVES", c.Value.c_str(), 1);
        // Dropped after the variable is set, so that the load below works from this case's value
        // and not from a map of the case before.
        ResetDriveMap();
        std::string error;
        EXPECT_FALSE(LoadDriveMap(error)) << c.Value;
        EXPECT_NE(error.find(c.Why), std::string::npos) << c.Value << " -> " << error;
        // The value of separators alone has no entry to quote, so only its reason is checked.
        if (!c.Entry.empty()) {
            EXPECT_NE(error.find("\"" + c.Entry + "\""), std::string::npos) << error;
        }
        // One bad entry refuses the whole value: in the first case C= is good and only D= is
        // missing, yet C: must not exist either.
        EXPECT_FALSE(DriveMapOf(3).Exists) << c.Value;
    }
}

TEST_F(DriveMapTest, WithoutDorvaDrivesTheRootIsDriveC) {
    UseDrives("");
    EXPECT_TRUE(DriveMapOf(3).Exists);
    EXPECT_EQ(DriveMapOf(3).HostRoot, "/");
}

const char* const SampleMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime shared:2 - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
    "27 24 0:25 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 28 8:1 / /boot/efi rw,relatime shared:5 - vfat /dev/sda1 rw\n"
    "31 28 8:3 / /home rw,relatime shared:6 - ext4 /dev/sda3 rw\n"
    "32 28 0:30 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "33 28 8:17 / /media/me/USB\\040STICK rw,nosuid shared:7 - vfat /dev/sdb1 rw\n"
    "34 28 179:1 / /media/me/card rw,nosuid - exfat /dev/mmcblk0p1 rw\n"
    "35 28 8:33 / /media/me/third rw,nosuid - ext4 /dev/sdc1 rw\n"
    "36 28 0:40 / /mnt/nfs rw - nfs4 fileserver:/export/home rw\n"
    "37 28 0:41 / /mnt/share rw - cifs //winbox/Public rw\n"
    "38 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro\n"
    "39 28 8:49 / /mnt/dup rw - ext4 /dev/sdd1 rw\n"
    "40 28 0:42 / /mnt/dup rw - tmpfs tmpfs rw\n"
    "41 28 8:65 / /mnt/twice rw - ext4 /dev/sde1 rw\n"
    "42 28 8:81 / /mnt/twice rw - xfs /dev/sdf1 rw\n"
    "43 28 8:2 /srv/data /data rw - ext4 /dev/sda2 rw\n"
    "44 28 0:43 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n"
    "45 28 8:2 /etc/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
    "46 28 0:44 / /mnt/ssh rw - fuse.sshfs me@backup.example:/srv/backups rw\n"
    "garbage line\n"
    "47 28 x:y / /bad rw - ext4 /dev/sdz rw\n";

TEST(MountTableTest, MountInfoParsesItsFieldsAndEscapes) {
    std::vector<MountInfoEntry> mounts = ParseMountInfo(SampleMountInfo);
    // Of the 24 lines two are dropped without ending the parse: the garbage line, and the last
    // one, whose device number x:y is not numeric.
    ASSERT_EQ(mounts.size(), 22u);
    const MountInfoEntry& usb = mounts[8];
    EXPECT_EQ(usb.Id, 33u);
    EXPECT_EQ(usb.ParentId, 28u);
    EXPECT_EQ(usb.Major, 8u);
    EXPECT_EQ(usb.Minor, 17u);
    EXPECT_EQ(usb.Root, "/");
    // The table writes a blank in a path as the octal escape \040, which must come back as the
    // character.
    EXPECT_EQ(usb.MountPoint, "/media/me/USB STICK");
    EXPECT_EQ(usb.FsType, "vfat");
    EXPECT_EQ(usb.Source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].FsType, "sysfs");  // an optional field before the "-"
    EXPECT_EQ(mounts[18].Root, "/srv/data");
}

TEST(MountTableTest, BrowsableMountsGetLettersRemovableMediaFirst) {
    std::vector<MountInfoEntry> mounts = ParseMountInfo(SampleMountInfo);
    MountProbe probe;
    // Picks out three mounts by device number: 179:1 is the card, 8:17 the USB stick and 8:33 the
    // third medium.
    probe.IsRemovable = [](const MountInfoEntry& m) { return m.Major == 179 || m.Minor == 17 || m.Minor == 33; };
    // /etc/hosts is a file, not a directory.
    probe.IsReachable = [](const MountInfoEntry& m) { return m.MountPoint != "/etc/hosts"; };
    // Indexed by drive number, so it needs 27 elements for 1 to 26; element 0 is not looked at
    // here.
    DriveMapEntry map[27];
    DrivesFromMounts(mounts, probe, map);
    std::vector<std::string> roots;
    for (int d = 1; d <= 26; d++) roots.push_back(map[d].Exists ? map[d].HostRoot : "");
    // The first two removable media take A and B, "/" takes C, and the rest follow from D in order
    // of mount point. Kernel file systems, tmpfs, the snap image and the docker overlay get no
    // letter. Neither does /mnt/dup, where a tmpfs is mounted over the ext4, while /mnt/twice gets
    // a single letter for its two mounts.
    std::vector<std::string> expected = {
        "/media/me/USB STICK", "/media/me/card", "/",   "/boot/efi", "/data",      "/home",    "/media/me/third",
        "/mnt/nfs",            "/mnt/share",     "/mnt/ssh", "/mnt/twice"};
    // Pads the eleven roots with empty strings, so the comparison also proves that L to Z stay
    // free.
    expected.resize(26);
    EXPECT_EQ(roots, expected);
    EXPECT_TRUE(map[1].Removable);
    EXPECT_TRUE(map[2].Removable);
    EXPECT_FALSE(map[3].Removable);
    EXPECT_TRUE(map[7].Removable);  // a third removable medium goes with the rest
    EXPECT_FALSE(map[6].Removable);
    EXPECT_EQ(map[8].NetworkName, "\\\\FILESERVER\\EXPORT\\HOME");
    EXPECT_EQ(map[9].NetworkName, "\\\\WINBOX\\PUBLIC");
    EXPECT_EQ(map[10].NetworkName, "\\\\BACKUP.EXAMPLE\\SRV\\BACKUPS");
    EXPECT_TRUE(map[3].NetworkName.empty());
    EXPECT_TRUE(map[11].NetworkName.empty());

    // "/" is C: whatever it is; with nothing else there is nothing else.
    DriveMapEntry only[27];
    DrivesFromMounts(ParseMountInfo("1 0 0:1 / / rw - overlay overlay rw\n"), probe, only);
    EXPECT_TRUE(only[3].Exists);
    EXPECT_EQ(only[3].HostRoot, "/");
    for (int d = 1; d <= 26; d++) EXPECT_EQ(only[d].Exists, d == 3) << d;
}

TEST(MountTableTest, NetworkNamesInDosForm) {
    const struct {
        const char* Source;
        // A mount of a directory below the export has that directory added to the name, as
        // /projects/x is to server:/export; a plain "/" adds nothing.
        const char* Root;
        const char* Name;
    } cases[] = {
        {"server:/share", "/", "\\\\SERVER\\SHARE"},
        {"//server/share", "/", "\\\\SERVER\\SHARE"},
        {"//Server/Share/sub/", "/", "\\\\SERVER\\SHARE\\SUB"},
        {"nas.local:/volume1/Media", "/", "\\\\NAS.LOCAL\\VOLUME1\\MEDIA"},
        {"user@host:", "/", "\\\\HOST"},
        {"[fe80::1]:/data", "/", "\\\\FE80::1\\DATA"},
        {"server:/export", "/projects/x", "\\\\SERVER\\EXPORT\\PROJECTS\\X"},
        {"hostshare", "/", "\\\\HOSTSHARE"},
    };
    for (const auto& c : cases) {
        MountInfoEntry m;
        m.Source = c.Source;
        m.Root = c.Root;
        // The type is the same for every case, so the server:/path and //server/share forms have
        // to be told apart by the source text.
        m.FsType = "nfs";
        EXPECT_EQ(NetworkNameOf(m), c.Name) << c.Source;
    }
    EXPECT_TRUE(IsNetworkFileSystem("cifs"));
    EXPECT_TRUE(IsNetworkFileSystem("fuse.sshfs"));
    EXPECT_FALSE(IsNetworkFileSystem("ext4"));
}

}  // namespace

namespace {

// A directory named on the command line joins the map already loaded.
TEST_F(DriveMapTest, AHostDirectoryIsMappedOnTheFirstFreeLetterFromD) {
    std::string c = Tree.Dir("c");
    std::string work = Tree.Dir("c/work");
    std::string other = Tree.Dir("other");
    std::string file = Tree.File("c/file", 1);
    UseDrives("C=" + c + ";D=" + other);
    std::string error, cause;
    // Already the root of a drive, by any spelling of it: that drive.
    EXPECT_EQ(MapHostDirectory(other, error, cause), 4);
    EXPECT_EQ(MapHostDirectory(c + "/work/..", error, cause), 3);
    // The directory lies inside C: but is not the root of a drive, so it gets a letter of its own.
    // D is taken, which makes E, drive 5, the first free one; A and B are free too but are passed
    // over.
    EXPECT_EQ(MapHostDirectory(work + "/", error, cause), 5);
    EXPECT_EQ(DriveMapOf(5).HostRoot, work);
    EXPECT_EQ(MapHostDirectory(work, error, cause), 5);  // not mapped twice
    // The calls that found or made a drive leave no cause behind.
    EXPECT_EQ(cause, "");
    // Anything else is no directory: no drive and no message, only the
    // host's words for why, which the command line passes on.
    const struct {
        std::string Dir;
        const char* Cause;
    } refused[] = {
        {file, "Not a directory"},
        {c + "/missing", "No such file or directory"},
        {file + "/below", "Not a directory"},
        {c + "/missing/below", "No such file or directory"},
        {std::string(), "No such file or directory"},
    };
    // The same two strings serve every case, and the expected cause changes between them, so each
    // refusal has to set its own.
    for (const auto& bad : refused) {
        EXPECT_EQ(MapHostDirectory(bad.Dir, error, cause), 0) << bad.Dir;
        EXPECT_EQ(error, "") << bad.Dir;
        EXPECT_EQ(cause, bad.Cause) << bad.Dir;
    }
    // None of the refused directories may have used up a letter.
    for (int d = 6; d <= 26; d++) EXPECT_FALSE(DriveMapOf(d).Exists) << d;
}

TEST_F(DriveMapTest, NoFreeLetterIsSaid) {
    std::string map;
    // Takes all 26 letters, A and B included, each with a directory of its own.
    for (char l = 'A'; l <= 'Z'; l++) map += std::string(1, l) + "=" + Tree.Dir(std::string("d") + l) + ";";
    UseDrives(map);
    std::string error, cause;
    // The directory exists and is not yet mapped, so only the lack of a letter can refuse it. Here
    // the 0 comes with a message in error, where a path that is no directory leaves error empty
    // and fills cause.
    EXPECT_EQ(MapHostDirectory(Tree.Dir("new"), error, cause), 0);
    EXPECT_NE(error.find("no drive letter is free"), std::string::npos) << error;
}

}  // namespace
