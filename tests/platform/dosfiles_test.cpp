// DOS file services on named entries: attributes, erase, the current
// directory, files, printers, space and host paths.
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/treeremove.h"
#include "platform/host/sizecount.h"
#include "support/birthtime_seam.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Binary mode brings CR LF and control bytes back as stored. A path that cannot be opened gives an
// empty string, so a missing file and an empty one look alike here; HostExists tells them apart.
std::string HostText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the entry itself, so a link counts as existing even when its target is gone.
bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Opens through the DOS services and reads one byte per call until a read gives zero bytes. rc
// receives the result of the open alone: a read that fails later ends the loop as the end of the
// file does, and the text so far is returned.
std::string ReadAll(const std::string& dosPath, int* rc = nullptr) {
    int handle = -1;
    int r = DosOpen(dosPath, DosReadOnly, handle);
    if (rc) *rc = r;
    if (r != DosOk) return {};
    std::string text;
    for (;;) {
        char c;
        size_t got = 0;
        if (DosRead(handle, &c, 1, got) != DosOk || got == 0) break;
        text += c;
    }
    DosClose(handle);
    return text;
}

class DosFilesTest : public ::testing::Test {
protected:
    // SetUp maps C: to the root of this tree, so "C:\\X" and Tree.Root() + "/x" can name the same
    // entry from both sides.
    TempTree Tree;
    // Stays -1 when the working directory could not be opened, and TearDown then skips the way
    // back.
    int SavedCwd = -1;
    void SetUp() override {
        // A descriptor finds the directory again whatever its path, and O_PATH needs no read
        // permission on it.
        SavedCwd = ::open(".", O_PATH | O_DIRECTORY);
        UseDrives("C=" + Tree.Root());
    }
    void TearDown() override {
        // The working directory belongs to the whole process and some tests move it into their
        // tree. It has to be put back here, before Tree is destroyed with the fixture and before
        // the next test starts.
        if (SavedCwd >= 0) {
            EXPECT_EQ(::fchdir(SavedCwd), 0);
            ::close(SavedCwd);
        }
        ::unsetenv("DORVA_DRIVES");
        ::unsetenv("DORVA_LPT1");
        ::unsetenv("DORVA_LPT2");
        // Comes after the variables are cleared, so that a map set up later does not find this
        // test's settings in the environment.
        ResetDriveMap();
    }
};

TEST_F(DosFilesTest, ReadOnlyIsTheOwnersWriteBitAndErasingItIsRefused) {
    std::string ro = Tree.File("locked.txt", 4);
    Tree.Chmod("locked.txt", 0444);
    uint8_t attr = 0;
    ASSERT_EQ(DosGetAttributes("C:\\LOCKED.TXT", attr), DosOk);
    // Mode 0444 has no write bit for the owner, which adds read-only to the archive bit that plain
    // files show.
    EXPECT_EQ(attr, AttrReadOnly | AttrArchive);
    // Refused although the tests run as root, who could remove it.
    EXPECT_EQ(DosErase("C:\\LOCKED.TXT"), DosAccessDenied);
    EXPECT_TRUE(HostExists(ro));
    int handle = -1;
    EXPECT_EQ(DosOpen("C:\\LOCKED.TXT", DosReadWrite, handle), DosAccessDenied);
    EXPECT_EQ(DosCreate("C:\\LOCKED.TXT", handle), DosAccessDenied);
    // Tree.File fills a file with the letter x. Four of them still there show that the refused
    // create did not empty the file first.
    EXPECT_EQ(HostText(ro), "xxxx");
}

TEST_F(DosFilesTest, EraseTakesFilesAndLinksButNotDirectories) {
    Tree.Dir("dir");
    std::string target = Tree.File("target.txt", 3);
    std::string link = Tree.Link("link", "target.txt");
    // Each failure has its own code: an existing directory is access denied, a missing last name
    // is file not found, a missing directory on the way is path not found, and an unmapped letter
    // is an invalid drive.
    EXPECT_EQ(DosErase("C:\\DIR"), DosAccessDenied);
    EXPECT_EQ(DosErase("C:\\NOSUCH.TXT"), DosFileNotFound);
    EXPECT_EQ(DosErase("C:\\NODIR\\X.TXT"), DosPathNotFound);
    EXPECT_EQ(DosErase("Q:\\X.TXT"), DosInvalidDrive);
    // The link itself goes and its target stays, as the two host checks below confirm.
    ASSERT_EQ(DosErase("C:\\LINK"), DosOk);
    EXPECT_FALSE(HostExists(link));
    EXPECT_TRUE(HostExists(target));
}

TEST_F(DosFilesTest, ADirectoryTheKillRemovedIsANewOneWhenMadeAgain) {
    Tree.File("NEWDIR/SUB/one long name.txt", 1);
    Tree.File("NEWDIR/another long name.txt", 1);
    // Lists the parent, the directory and its subdirectory, so that names have been handed out at
    // each level before the tree is removed.
    for (const char* dir : {"C:\\*.*", "C:\\NEWDIR\\*.*", "C:\\NEWDIR\\SUB\\*.*"}) {
        DosSearch s;
        ASSERT_EQ(DosFindFirst(dir, AttrAll, s), DosOk) << dir;
    }
    TreeRemoval left;
    // The tree is given flat, as pairs of parent index and name: {-1, ""} is C:\\NEWDIR itself and
    // {0, "SUB"} is SUB below entry 0. The files are not in the list, yet they must go too.
    DosRemoveListedTree("C:\\NEWDIR", {{-1, ""}, {0, "SUB"}}, [](void*) {}, nullptr, left);
    ASSERT_EQ(left.FilesLeft + left.DirsLeft, 0u) << left.FirstReason;
    EXPECT_FALSE(HostExists(Tree.Root() + "/NEWDIR"));
    // Made again, it is a new empty directory: files can be made in it, and
    // its names start afresh.
    Tree.Dir("NEWDIR");
    DosSearch s;
    ASSERT_EQ(DosFindFirst("C:\\NEWDIR\\*.*", AttrAll, s), DosOk);
    // The two entries are "." and "..", so nothing of the old listing shows.
    EXPECT_EQ(s.Entries.size(), 2u);
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\NEWDIR\\MADE.TXT", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // The name the old directory's file had is free again.
    Tree.File("NEWDIR/another long name 2.txt", 1);
    // ANOTHE~1 belonged to "another long name.txt" in the removed directory. Had those names been
    // kept for the new one, this file would have had to take another number.
    EXPECT_EQ(DosHostPath("C:\\NEWDIR\\ANOTHE~1.TXT"), Tree.Root() + "/NEWDIR/another long name 2.txt");
}

// Where the file system keeps no birth time, a listed directory is known
// by its generation: files are made and erased in it as anywhere, and
// once it has another generation (made again under its inode number)
// nothing is made in it.
TEST_F(DosFilesTest, WithoutBirthTimesAListedDirectoryIsKnownByItsGeneration) {
    // The destructor brings the birth times back even when a failed ASSERT leaves the test early;
    // without it the setting would leak into later tests.
    struct Unhide {
        ~Unhide() { ShowBirthTimes(); }
    } unhide;
    HideBirthTimes();
    Tree.File("NEWDIR/old.txt", 1);
    for (const char* dir : {"C:\\*.*", "C:\\NEWDIR\\*.*"}) {
        DosSearch s;
        ASSERT_EQ(DosFindFirst(dir, AttrAll, s), DosOk) << dir;
    }
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\NEWDIR\\MADE.TXT", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    EXPECT_EQ(DosErase("C:\\NEWDIR\\OLD.TXT"), DosOk);
    EXPECT_FALSE(HostExists(Tree.Root() + "/NEWDIR/old.txt"));
    // Shows that generations were really consulted, so the successes above do not rest on some
    // other way of knowing the directory.
    EXPECT_GT(GenerationsAsked(), 0);
    // The directory on the host is unchanged, but from here on it reports another generation than
    // the one it was listed with.
    SetGeneration(Tree.Root() + "/NEWDIR", 7);
    EXPECT_EQ(DosCreate("C:\\NEWDIR\\LATE.TXT", handle), DosAccessDenied);
    EXPECT_FALSE(HostExists(Tree.Root() + "/NEWDIR/LATE.TXT"));
    // Erasing is refused like creating, even for a file the services made here before the change.
    EXPECT_EQ(DosErase("C:\\NEWDIR\\MADE.TXT"), DosAccessDenied);
    EXPECT_TRUE(HostExists(Tree.Root() + "/NEWDIR/MADE.TXT"));
}

TEST_F(DosFilesTest, ChangingDirectoryMovesTheDriveTheRelativePathsAndTheHost) {
    Tree.Dir("Work/src");
    Tree.File("Work/src/main.c", 4);
    Tree.File("Work/notes.txt", 2);
    ASSERT_EQ(DosChangeDirectory("C:\\WORK\\SRC"), DosOk);
    // Drives are numbered from 1 for A:, so C: is 3.
    EXPECT_EQ(DosCurrentDrive(), 3);
    EXPECT_EQ(DosCurrentDirectoryOf(3), "\\WORK\\SRC");
    // Drive 0 stands for the current drive, which is C: here.
    EXPECT_EQ(DosCurrentDirectoryOf(0), "\\WORK\\SRC");
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The host directory keeps its own spelling, Work/src, where the DOS side reports \\WORK\\SRC.
    // getcwd gives a path with links resolved, so the comparison needs Tree.Root() to be free of
    // them.
    EXPECT_EQ(std::string(cwd), Tree.Root() + "/Work/src");

    // Four forms from \\WORK\\SRC: a bare name, a step up, a step up from the current directory of
    // a named drive (no backslash after the colon), and a path from the root of the current drive.
    EXPECT_EQ(ReadAll("MAIN.C"), "xxxx");
    EXPECT_EQ(ReadAll("..\\NOTES.TXT"), "xx");
    EXPECT_EQ(ReadAll("C:..\\NOTES.TXT"), "xx");
    EXPECT_EQ(ReadAll("\\WORK\\NOTES.TXT"), "xx");

    // A missing directory and a plain file give the same code, and neither failure moves the
    // current directory.
    EXPECT_EQ(DosChangeDirectory("C:\\WORK\\NOPE"), DosPathNotFound);
    EXPECT_EQ(DosChangeDirectory("C:\\WORK\\NOTES.TXT"), DosPathNotFound);
    EXPECT_EQ(DosCurrentDirectoryOf(3), "\\WORK\\SRC");
    ASSERT_EQ(DosChangeDirectory(".."), DosOk);
    EXPECT_EQ(DosCurrentDirectoryOf(3), "\\WORK");
    ASSERT_EQ(DosChangeDirectory("C:\\"), DosOk);
    EXPECT_EQ(DosCurrentDirectoryOf(3), "\\");
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), Tree.Root());
}

TEST_F(DosFilesTest, TheCurrentDriveStartsWhereTheHostWorkingDirectoryIs) {
    std::string other = Tree.Dir("other");
    std::string inner = Tree.Dir("data/My Projects/current");
    // Has to come before UseDrives, because the starting drive is worked out from the working
    // directory at that time.
    ASSERT_EQ(::chdir(inner.c_str()), 0);
    UseDrives("C=" + other + ";E=" + Tree.Root() + "/data");
    EXPECT_EQ(DosCurrentDrive(), 5);
    // "My Projects" loses its space and keeps six letters before the number, MYPROJ~1. "current"
    // has seven letters, fits into eight and is just upper-cased.
    EXPECT_EQ(DosCurrentDirectoryOf(5), "\\MYPROJ~1\\CURRENT");
    // The working directory is not on C:, so that drive starts at its root.
    EXPECT_EQ(DosCurrentDirectoryOf(3), "\\");
}

TEST_F(DosFilesTest, FilesReadByteByByteUntilTheEndTest) {
    // The length of 6 is needed: without it the string would end at the zero byte after "ab".
    Tree.FileText("data.bin", std::string("ab\0\xff\r\n", 6));
    EXPECT_EQ(ReadAll("C:\\DATA.BIN"), std::string("ab\0\xff\r\n", 6));
    Tree.FileText("empty", "");
    int handle = -1;
    ASSERT_EQ(DosOpen("C:\\EMPTY", DosReadOnly, handle), DosOk);
    char c;
    // Starts at 1 so that the zero checked below must have been stored by DosRead. The end of a
    // file is a success with no bytes, not an error.
    size_t got = 1;
    EXPECT_EQ(DosRead(handle, &c, 1, got), DosOk);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(DosClose(handle), DosOk);
    // A closed handle is no longer valid, and a second close reports that.
    EXPECT_EQ(DosClose(handle), DosInvalidHandle);
    int rc = 0;
    ReadAll("C:\\MISSING.TXT", &rc);
    EXPECT_EQ(rc, DosFileNotFound);
    Tree.Dir("dir");
    ReadAll("C:\\DIR", &rc);
    EXPECT_EQ(rc, DosAccessDenied);
    // A link is not followed: it reads as its own content, the target's name.
    Tree.Link("link", "data.bin");
    EXPECT_EQ(ReadAll("C:\\LINK"), "data.bin");
    EXPECT_EQ(DosOpen("C:\\LINK", DosReadWrite, handle), DosAccessDenied);
}

// Counting the disk space a file takes is for the figures alone: a file
// or a link still reads whole (a short link takes no block of its own).
TEST_F(DosFilesTest, ReadsAreWholeWhereAllocatedSpaceIsCounted) {
    Tree.FileText("data.bin", "0123456789");
    Tree.Link("link", "data.bin");
    // The fixture does not restore this setting. Both texts are therefore read first and compared
    // once it is back at Length.
    SetSizeCount(SizeCount::Allocated);
    std::string file = ReadAll("C:\\DATA.BIN");
    std::string link = ReadAll("C:\\LINK");
    SetSizeCount(SizeCount::Length);
    EXPECT_EQ(file, "0123456789");
    EXPECT_EQ(link, "data.bin");
}

TEST_F(DosFilesTest, CreateMakesOrEmptiesAFile) {
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\DORVA.RPT", handle), DosOk);
    EXPECT_EQ(DosWrite(handle, "line\r\n", 6), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    EXPECT_EQ(HostText(Tree.Root() + "/DORVA.RPT"), "line\r\n");
    EXPECT_EQ(ReadAll("C:\\dorva.rpt"), "line\r\n");

    std::string existing = Tree.FileText("report.txt", "old contents");
    // The DOS name finds report.txt whatever its case. Writing "new" over "old contents" without
    // emptying it would leave "new contents".
    ASSERT_EQ(DosCreate("C:\\REPORT.TXT", handle), DosOk);
    EXPECT_EQ(DosWrite(handle, "new", 3), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    EXPECT_EQ(HostText(existing), "new");
    // The existing file was used, so no second one appeared under the upper-case name.
    EXPECT_FALSE(HostExists(Tree.Root() + "/REPORT.TXT"));

    EXPECT_EQ(DosCreate("C:\\NODIR\\X.TXT", handle), DosPathNotFound);
    // TOOLONGNAME has eleven characters where eight are allowed; it is refused, not shortened.
    EXPECT_EQ(DosCreate("C:\\TOOLONGNAME.TXT", handle), DosPathNotFound);
    EXPECT_EQ(DosCreate("C:\\", handle), DosAccessDenied);
    Tree.Dir("adir");
    EXPECT_EQ(DosCreate("C:\\ADIR", handle), DosAccessDenied);
    EXPECT_EQ(DosWrite(-1, "x", 1), DosInvalidHandle);
}

// A file with a second name (a hard link that may lie outside the drive)
// is never written through this one: create replaces the name, an open for
// writing is refused; reading it is fine.
TEST_F(DosFilesTest, AFileWithOtherNamesIsNeverWrittenThroughOne) {
    TempTree outside;
    std::string canary = outside.FileText("canary.txt", "outside words");
    // A hard link cannot cross file systems, so both temporary trees must lie on the same one.
    ASSERT_EQ(::link(canary.c_str(), (Tree.Root() + "/LINKED.TXT").c_str()), 0);
    int handle = -1;
    EXPECT_EQ(DosOpen("C:\\LINKED.TXT", DosWriteOnly, handle), DosAccessDenied);
    EXPECT_EQ(DosOpen("C:\\LINKED.TXT", DosReadWrite, handle), DosAccessDenied);
    EXPECT_EQ(ReadAll("C:\\LINKED.TXT"), "outside words");
    ASSERT_EQ(DosCreate("C:\\LINKED.TXT", handle), DosOk);
    EXPECT_EQ(DosWrite(handle, "new", 3), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // The other name still leads to the old contents, so the create made a new file under
    // LINKED.TXT and did not empty the shared one.
    EXPECT_EQ(HostText(canary), "outside words");
    EXPECT_EQ(ReadAll("C:\\LINKED.TXT"), "new");
    // Made by the services now, with one name: it is written in place.
    ASSERT_EQ(DosOpen("C:\\LINKED.TXT", DosReadWrite, handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
}

TEST_F(DosFilesTest, DeviceNamesOpenDevicesAndMakeNoFile) {
    int handle = -1;
    // The device is known behind a path, with an extension and in either case.
    for (const char* nul : {"C:\\NUL", "NUL.TXT", "c:\\nul"}) {
        ASSERT_EQ(DosCreate(nul, handle), DosOk) << nul;
        EXPECT_EQ(DosWrite(handle, "gone", 4), DosOk);
        EXPECT_EQ(DosClose(handle), DosOk);
    }
    ASSERT_EQ(DosOpen("C:\\NUL", DosWriteOnly, handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    for (const char* device : {"C:\\CON", "AUX", "C:\\COM1", "COM2.TXT", "COM3", "C:\\COM4", "LPT3"}) {
        EXPECT_EQ(DosCreate(device, handle), DosAccessDenied) << device;
        // A refused create must leave -1 in handle, not a number that could be taken for an open
        // file.
        EXPECT_EQ(handle, -1) << device;
        EXPECT_EQ(DosOpen(device, DosWriteOnly, handle), DosAccessDenied) << device;
    }
    // COM5 is no device: a file like any other.
    ASSERT_EQ(DosCreate("C:\\COM5", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Tree.Root())) names.push_back(e.path().filename());
    // Comparing the whole directory also catches a stray file made for a device name, such as
    // NUL.TXT.
    EXPECT_EQ(names, std::vector<std::string>{"COM5"});
}

TEST_F(DosFilesTest, AliasedFilesAreFoundWhateverWasSearchedMeanwhile) {
    Tree.FileText("one/Long File Name.txt", "first");
    Tree.FileText("one/Long File Nap.txt", "second");
    Tree.FileText("two/Another long one.txt", "other");
    DosSearch s;
    // Lists both directories and then the root before an alias is used, so the aliases below
    // cannot depend on the latest search.
    ASSERT_EQ(DosFindFirst("C:\\ONE\\*.*", AttrAll, s), DosOk);
    ASSERT_EQ(DosFindFirst("C:\\TWO\\*.*", AttrAll, s), DosOk);
    ASSERT_EQ(DosFindFirst("C:\\*.*", AttrAll, s), DosOk);
    // Both long names in ONE shorten to LONGFI and differ by their number alone, so a mix-up would
    // return the other file's text.
    EXPECT_EQ(ReadAll("C:\\ONE\\LONGFI~2.TXT"), "second");
    EXPECT_EQ(ReadAll("C:\\TWO\\ANOTHE~1.TXT"), "other");
    EXPECT_EQ(ReadAll("C:\\ONE\\LONGFI~1.TXT"), "first");
    ASSERT_EQ(DosErase("C:\\ONE\\LONGFI~1.TXT"), DosOk);
    EXPECT_FALSE(HostExists(Tree.Root() + "/one/Long File Name.txt"));
    EXPECT_TRUE(HostExists(Tree.Root() + "/one/Long File Nap.txt"));
    // The alias of the erased file does not pass to "Long File Nap.txt", or this second erase
    // would delete the wrong file.
    EXPECT_EQ(DosErase("C:\\ONE\\LONGFI~1.TXT"), DosFileNotFound);
}

TEST_F(DosFilesTest, ANameWhoseEntryWentAwayNamesWhatIsMadeUnderItAgain) {
    Tree.FileText("readme.txt", "old");
    Tree.Dir("Documents");
    DosSearch s;
    // This listing hands out README.TXT and DOCUME~1. Both entries then vanish through host calls,
    // without the DOS services being told.
    ASSERT_EQ(DosFindFirst("C:\\*.*", AttrAll, s), DosOk);
    ASSERT_EQ(::unlink((Tree.Root() + "/readme.txt").c_str()), 0);
    ASSERT_EQ(::rmdir((Tree.Root() + "/Documents").c_str()), 0);
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\README.TXT", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // The new file takes the host spelling that README.TXT stood for, in lower case.
    EXPECT_TRUE(HostExists(Tree.Root() + "/readme.txt"));
    ASSERT_EQ(DosCreate("C:\\DOCUME~1", handle), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // DOCUME~1 stood for Documents, but what is made now gets the DOS name itself on the host, so
    // that name is taken when Documents comes back below.
    EXPECT_TRUE(HostExists(Tree.Root() + "/DOCUME~1"));
    Tree.Dir("Documents");
    std::vector<std::string> names;
    for (int rc = DosFindFirst("C:\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) names.push_back(s.Found.Name);
    // Sorted because a search returns entries in the host's order, which is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DOCUME~1", "DOCUME~2", "README.TXT"}));
    EXPECT_EQ(DosHostPath("C:\\DOCUME~1"), Tree.Root() + "/DOCUME~1");
    EXPECT_EQ(DosHostPath("C:\\DOCUME~2"), Tree.Root() + "/Documents");
}

TEST_F(DosFilesTest, APrinterPipeGetsUtf8TextAndADeviceGetsTheBytes) {
    std::string piped = Tree.Root() + "/piped.txt";
    std::string device = Tree.Root() + "/device.out";
    ::setenv("DORVA_LPT1", ("|cat > '" + piped + "'").c_str(), 1);
    ::setenv("DORVA_LPT2", device.c_str(), 1);
    const std::string line = "\xc9\xcd\xbb ok\r\n\x0c\r\n";  // ╔═╗ in CP437, a form feed
    // The second name tries lower case and a trailing colon as well.
    for (const char* name : {"LPT1", "lpt2:"}) {
        int handle = -1;
        ASSERT_EQ(DosCreate(name, handle), DosOk) << name;
        EXPECT_EQ(DosWrite(handle, line.data(), line.size()), DosOk);
        // piped.txt is read right after the loop, so the close must not return before the command
        // has finished writing it.
        EXPECT_EQ(DosClose(handle), DosOk);
    }
    // Each box character becomes three UTF-8 bytes and CR LF becomes LF, while the form feed goes
    // through as it is.
    EXPECT_EQ(HostText(piped), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 ok\n\x0c\n");
    EXPECT_EQ(HostText(device), line);
    // PRN is the first printer too, in any directory.
    int handle = -1;
    // The tree has no SUB directory; a device name is accepted without one.
    ASSERT_EQ(DosCreate("C:\\SUB\\PRN", handle), DosOk);
    EXPECT_EQ(DosWrite(handle, "x\r\n", 3), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    // The earlier line is gone because the command runs afresh for each open and its ">" empties
    // the file.
    EXPECT_EQ(HostText(piped), "x\n");
}

TEST_F(DosFilesTest, APrinterThatGoesAwayIsAWriteFaultNotTheEnd) {
    ::setenv("DORVA_LPT1", "|exit 3", 1);
    int handle = -1;
    // The create succeeds although the command exits at once; the failure shows when data is
    // written.
    ASSERT_EQ(DosCreate("LPT1", handle), DosOk);
    // 64 blocks of 65536 bytes make 4 MiB, far more than a pipe normally buffers. Early writes may
    // succeed before the command has gone, but one of them has to fail. By default the signal for
    // a broken pipe would end the process, so reaching the next line is part of the test.
    std::string block(65536, 'x');
    int rc = DosOk;
    for (int i = 0; i < 64 && rc == DosOk; i++) rc = DosWrite(handle, block.data(), block.size());
    EXPECT_EQ(rc, DosWriteFault);
    EXPECT_EQ(DosClose(handle), DosWriteFault);
    ::setenv("DORVA_LPT2", (Tree.Root() + "/nodir/lp").c_str(), 1);
    EXPECT_EQ(DosCreate("LPT2", handle), DosNotReady);
    ::setenv("DORVA_LPT2", "/dev/no-such-printer", 1);
    EXPECT_EQ(DosCreate("LPT2", handle), DosNotReady);
    // A missing device must not be replaced by an ordinary file of that name under /dev.
    EXPECT_FALSE(HostExists("/dev/no-such-printer"));
}

TEST_F(DosFilesTest, SpaceIsInBytesAndMinusOneForAMissingDrive) {
    int64_t total = DosTotalSpace(3);
    int64_t free = DosFreeSpace(3);
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    // Only bounds can be checked, since other programs change the free space at any time.
    EXPECT_LE(free, total);
    EXPECT_EQ(DosFreeSpace(4), -1);
    EXPECT_EQ(DosTotalSpace(4), -1);
    // Unlike in DosCurrentDirectoryOf, 0 does not mean the current drive here. 27 is one past Z:.
    EXPECT_EQ(DosFreeSpace(0), -1);
    EXPECT_EQ(DosFreeSpace(27), -1);
}

TEST_F(DosFilesTest, HostPathsOfDosPaths) {
    Tree.Dir("Documents/Work");
    Tree.File("Documents/Work/a.txt", 1);
    EXPECT_EQ(DosHostPath("C:\\"), Tree.Root());
    EXPECT_EQ(DosHostPath("C:\\DOCUME~1\\WORK"), Tree.Root() + "/Documents/Work");
    EXPECT_EQ(DosHostPath("C:\\DOCUME~1\\WORK\\A.TXT"), Tree.Root() + "/Documents/Work/a.txt");
    // An entry that does not exist and a drive that is not mapped both give an empty string.
    EXPECT_EQ(DosHostPath("C:\\DOCUME~1\\NONE"), "");
    EXPECT_EQ(DosHostPath("Q:\\"), "");
}

}  // namespace
