// RunSwapped: when it makes the swap file, what it answers for each way
// of failing, how it prepares the command, and that nothing stays held.
#include "shell/shell_fixture.h"

#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostypes.h"
#include "platform/process/heap.h"
#include "platform/process/memory.h"
#include "shell/swapcore.h"
#include "shell/swapengine.h"
#include "shell/swapfile.h"
#include "support/heap_seam.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SwapEngineTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        FillImage(3 * 16384);
    }
};

TEST_F(SwapEngineTest, EachRefusalToReserveAStoreAnswersMinusFiveAndRunsNothing) {
    struct Case {
        const char* What;
        std::string SwapFile;
        std::string Drives;  // a drive map to use instead of T: alone
        bool EmptyHeap;
        bool AlreadyHeld;
    };
    const Case cases[] = {
        {"a store is already held", "DORVA1.$$$", "", false, true},
        {"the image is empty", "DORVA1.$$$", "", true, false},
        {"no swap file name", "", "", false, false},
        {"the swap file's directory does not exist", "T:\\NOWHERE\\DORVA1.$$$", "", false, false},
        {"the swap drive is a floppy", "A:DORVA1.$$$", "A=" + Tree.Root() + ":removable;T=" + Tree.Root(), false,
         false},
        {"a drive inside a floppy's tree counts as that floppy", "E:DORVA1.$$$",
         "A=" + Tree.Root() + ":removable;E=" + Tree.Dir("sub"), false, false},
        {"no such drive", "Q:DORVA1.$$$", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Drives.empty()) UseDrives(c.Drives);
        if (c.EmptyHeap) HeapResetForTest();
        FileHeld = c.AlreadyHeld;
        EXPECT_EQ(RunSwapped("echo ran > ran.txt", c.SwapFile), SwapNoStore);
        FileHeld = false;
        EXPECT_FALSE(Exists("ran.txt"));
        EXPECT_TRUE(SwapFilesLeft().empty());
        UseDrives("T=" + Tree.Root());
        ASSERT_EQ(DosChangeDirectory("T:\\"), DosOk);
        if (c.EmptyHeap) FillImage(3 * 16384);
    }
}

TEST_F(SwapEngineTest, AProgramThatCannotStartGivesItsDosErrorAndTheStoreIsReleased) {
    std::ofstream(HostFile("notaprogram")) << "text";
    ::chmod(HostFile("notaprogram").c_str(), 0644);
    struct Case {
        const char* What;
        const char* Comspec;
        int16_t Result;
    };
    const Case cases[] = {
        {"missing interpreter", "/nonexistent/sh", 2},
        {"interpreter that is no program", nullptr, 5},
        {"interpreter that is a directory", "/tmp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ::setenv("COMSPEC", c.Comspec ? c.Comspec : HostFile("notaprogram").c_str(), 1);
        std::vector<uint8_t> before = Image();
        EXPECT_EQ(RunSwapped("echo ran > ran.txt", "DORVA1.$$$"), c.Result);
        EXPECT_EQ(Image(), before) << "the image still comes back";
        EXPECT_FALSE(FileHeld);
        EXPECT_TRUE(SwapFilesLeft().empty());
    }
}

TEST_F(SwapEngineTest, TheInterpreterRunsTheCommandInTheCurrentDirectory) {
    Tree.Dir("work/deep");
    ASSERT_EQ(DosChangeDirectory("T:\\WORK\\DEEP"), DosOk);
    EXPECT_EQ(RunSwapped("pwd > here.txt; echo \"$0\" > shell.txt", "DORVA1.$$$"), 0);
    EXPECT_EQ(HostFileText(HostFile("work/deep/here.txt")), Tree.Root() + "/work/deep\n");
    EXPECT_EQ(HostFileText(HostFile("work/deep/shell.txt")), "/bin/sh\n");
}

TEST_F(SwapEngineTest, EveryRunMakesAndRemovesAFreshSwapFileOfItsOwn) {
    // While the command runs the swap file is readable by its owner alone,
    // and it starts with the header that marks it as this program's.
    for (int run = 0; run < 2; run++) {
        EXPECT_EQ(RunSwapped("stat -c %a 'DORVA1.$$$' > mode.txt; head -c 8 'DORVA1.$$$' > magic.txt", "DORVA1.$$$"),
                  0);
        EXPECT_EQ(HostFileText(HostFile("mode.txt")), "600\n");
        EXPECT_EQ(HostFileText(HostFile("magic.txt")), "DORVASWP");
        EXPECT_TRUE(SwapFilesLeft().empty());
    }
}

// The data after the header is as long as the 4096 given to MakeSwapHeader, so the leftover is
// complete and not a truncated one.
std::string LeftoverBytes() {
    SwapFileHeader h = MakeSwapHeader(4096, 1234);
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(4096, 'i');
}

// What must stay the same for a file to count as untouched. The inode is there to tell the file
// itself from a new one with the same bytes under its name.
struct HostIdentity {
    bool There = false;
    unsigned Mode = 0;
    ino_t Ino = 0;
    uid_t Owner = 0;
    std::string Content;
};

HostIdentity IdentityOf(const std::string& path) {
    HostIdentity id;
    struct stat st;
    // lstat describes a symlink itself and not its target. A missing path gives the default
    // values, so two missing files compare as equal.
    if (::lstat(path.c_str(), &st) != 0) return id;
    id.There = true;
    id.Mode = st.st_mode & 07777;
    id.Ino = st.st_ino;
    id.Owner = st.st_uid;
    // Only a regular file is read. Opening a pipe that nobody writes to would block the test.
    id.Content = S_ISREG(st.st_mode) ? HostFileText(path) : "";
    return id;
}

bool operator==(const HostIdentity& a, const HostIdentity& b) {
    return a.There == b.There && a.Mode == b.Mode && a.Ino == b.Ino && a.Owner == b.Owner && a.Content == b.Content;
}

TEST_F(SwapEngineTest, OnlyALeftoverSwapFileOfItsOwnIsReplacedAndNothingElseIsChanged) {
    // What stands under the swap file's name before F10. Only a swap file
    // an earlier run left, of this user, may go, and then only its name:
    // the file itself is never opened for writing, emptied or made
    // writable, whatever other name reaches it.
    enum class Put { Leftover, Text, Link, Fifo };
    struct Case {
        const char* What;
        const char* Name;
        Put Holds;
        bool HardLinkOutside;  // the name is a second name of a read-only file outside the drive
        bool OtherOwner;
        bool Replaced;
    };
    const Case cases[] = {
        {"a leftover swap file, read-only", "DORVA1.$$$", Put::Leftover, false, false, true},
        {"a leftover swap file in lower case", "dorva1.$$$", Put::Leftover, false, false, true},
        {"a leftover that is a second name of a read-only file outside", "DORVA1.$$$", Put::Leftover, true, false,
         true},
        {"the user's own file", "DORVA1.$$$", Put::Text, false, false, false},
        {"the user's own file in lower case", "dorva1.$$$", Put::Text, false, false, false},
        {"a second name of a read-only file outside", "DORVA1.$$$", Put::Text, true, false, false},
        {"a leftover of another user", "DORVA1.$$$", Put::Leftover, false, true, false},
        {"a symlink", "DORVA1.$$$", Put::Link, false, false, false},
        {"a pipe nobody writes to", "DORVA1.$$$", Put::Fifo, false, false, false},
    };
    TempTree outside;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.OtherOwner && ::geteuid() != 0) continue;  // only root can give a file away
        // A directory of its own each: its names are new to the program.
        std::string dir = "case" + std::to_string(++n);
        Tree.Dir(dir);
        ASSERT_EQ(DosChangeDirectory("T:\\" + dir), DosOk);
        std::string there = HostFile(dir + "/" + c.Name);
        std::string outsideFile = outside.Root() + "/canary.bin";
        std::string bytes = c.Holds == Put::Leftover ? LeftoverBytes() : std::string("the user's own words\n");
        if (c.Holds == Put::Link) {
            ASSERT_EQ(::symlink("elsewhere", there.c_str()), 0);
        } else if (c.Holds == Put::Fifo) {
            ASSERT_EQ(::mkfifo(there.c_str(), 0644), 0);
        } else if (c.HardLinkOutside) {
            std::ofstream(outsideFile, std::ios::binary) << bytes;
            ::chmod(outsideFile.c_str(), 0444);
            ASSERT_EQ(::link(outsideFile.c_str(), there.c_str()), 0);
        } else {
            std::ofstream(there, std::ios::binary) << bytes;
            ::chmod(there.c_str(), 0444);
            if (c.OtherOwner) {
                ASSERT_EQ(::lchown(there.c_str(), 65534, 65534), 0);
            }
        }
        HostIdentity before = IdentityOf(there);
        HostIdentity outsideBefore = IdentityOf(outsideFile);

        int16_t result = RunSwapped("echo ran > ran.txt", "DORVA1.$$$");
        std::string ran = dir + "/ran.txt";
        if (c.Replaced) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(Exists(ran));
            EXPECT_FALSE(IdentityOf(there).There) << "the leftover's name is gone, the new swap file too";
        } else {
            EXPECT_EQ(result, SwapNoStore);
            EXPECT_FALSE(Exists(ran));
            EXPECT_TRUE(IdentityOf(there) == before) << "what was there is kept as it was";
        }
        EXPECT_FALSE(FileHeld);
        if (c.HardLinkOutside) {
            HostIdentity now = IdentityOf(outsideFile);
            EXPECT_TRUE(now == outsideBefore) << "mode " << std::oct << now.Mode;
            EXPECT_EQ(now.Mode, 0444u);
        }
        std::remove(outsideFile.c_str());
    }
}

TEST_F(SwapEngineTest, TheSwapFileGoesWhereverTheCommandMovedItsDirectory) {
    // The command renames or replaces the directory the swap file was made
    // in (a subdirectory, or the drive's root itself): the swap file is
    // removed through the directory it was made in, where that is now.
    struct Case {
        const char* What;
        bool InRoot;
        const char* Command;
    };
    const Case cases[] = {
        {"its directory renamed and made again", false, "cd ..; mv sub sub.x; mkdir sub"},
        {"its directory moved out of the drive", false, "mv \"$PWD\" ../../sub.out"},
        {"the drive's root renamed and made again", true, "d=\"$PWD\"; cd ..; mv \"$d\" \"$d.x\"; mkdir \"$d\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempTree fresh;
        std::string root = fresh.Root() + "/drive";
        fresh.Dir("drive/sub");
        UseDrives("T=" + root);
        ASSERT_EQ(DosChangeDirectory(c.InRoot ? "T:\\" : "T:\\SUB"), DosOk);
        EXPECT_EQ(RunSwapped(c.Command, "DORVA1.$$$"), 0);
        EXPECT_FALSE(FileHeld);
        std::vector<std::string> left;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(fresh.Root(), ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename() == "DORVA1.$$$") left.push_back(it->path().string());
        }
        EXPECT_TRUE(left.empty()) << left[0];
    }
    UseDrives("T=" + Tree.Root());
    ASSERT_EQ(DosChangeDirectory("T:\\"), DosOk);
}

TEST_F(SwapEngineTest, ASwapFileTheCommandReplacedIsNotTheOneRemoved) {
    // The command moves the swap file away and puts a file of its own
    // under the name: that file is the user's now and stays.
    EXPECT_EQ(RunSwapped("mv 'DORVA1.$$$' moved.bin; echo mine > 'DORVA1.$$$'", "DORVA1.$$$"), 0);
    EXPECT_EQ(HostFileText(HostFile("DORVA1.$$$")), "mine\n");
    // A command that changes directory does not make the name stale.
    Tree.Dir("other");
    std::remove(HostFile("DORVA1.$$$").c_str());
    EXPECT_EQ(RunSwapped("cd other", "DORVA1.$$$"), 0);
    EXPECT_TRUE(SwapFilesLeft().empty());
}

TEST_F(SwapEngineTest, TheSwapFileIsNotInheritedByTheCommand) {
    EXPECT_EQ(RunSwapped("ls -l /proc/$$/fd > fds.txt", "DORVA1.$$$"), 0);
    EXPECT_EQ(HostFileText(HostFile("fds.txt")).find("DORVA1"), std::string::npos) << HostFileText(HostFile("fds.txt"));
}

}  // namespace
