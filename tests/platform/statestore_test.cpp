// The DOS names out of memory while a command runs: put away, they take
// no heap and leave no file behind; brought back (by the call or by any use
// of the file services) every name handed out names the same host entry,
// a name whose entry went away stays reserved, and a store that went bad
// ends the program instead of handing out other names.
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/statedata.h"
#include "platform/dosfs/statestore.h"
#include "platform/host/exitchain.h"
#include "support/allocated_bytes.h"
#include "support/namestate_seam.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;


// Every entry of every directory below `dir` (a DOS path without the
// trailing backslash), as find-first lists it, with the host path each
// DOS path names: what the names handed out are.
void Walk(const std::string& dir, std::map<std::string, std::string>& seen) {
    DosSearch s;
    for (int rc = DosFindFirst(dir + "\\*.*", AttrAll, s); rc == DosOk; rc = DosFindNext(s)) {
        const DosSearchEntry& e = s.Found;
        if (e.Name == "." || e.Name == "..") continue;
        std::string path = dir + "\\" + e.Name;
        seen[path] = DosHostPath(path) + " attr " + std::to_string(e.Attr) + " size " + std::to_string(e.Size);
        if (e.Attr & AttrDirectory) Walk(path, seen);
    }
}

// The host path a DOS path named in a walk.
std::string HostOf(const std::map<std::string, std::string>& seen, const std::string& dos) {
    auto it = seen.find(dos);
    return it == seen.end() ? std::string() : it->second.substr(0, it->second.find(" attr "));
}

std::map<std::string, std::string> Names() {
    std::map<std::string, std::string> seen;
    Walk("C:", seen);
    return seen;
}

// The descriptor of the file the names wait in, -1 while they are in memory.
int StoreFd() { return StateInPlace().Store.Get(); }

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
    return n;
}

// The store's bytes as they are now.
std::string StoreBytes() {
    int fd = StoreFd();
    std::string bytes;
    char piece[4096];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, piece, sizeof piece, at);
        if (n <= 0) break;
        bytes.append(piece, size_t(n));
        at += n;
    }
    return bytes;
}

class StateStoreTest : public ::testing::Test {
protected:
    TempTree Tree;
    TempDirForScratch Temp;
    void SetUp() override {
        // Names of every kind: kept, kept by a lower-case owner, aliases
        // that clash, a mixed-case owner, a hidden name, a deep branch.
        for (const char* d : {"Documents", "Documents and more", ".git", "DOS", "src/Long directory name/deeper"}) {
            Tree.Dir(d);
        }
        for (const char* f : {"README", "readme.txt", "MixedCase.Txt", "package.json", "x+y=z", "LongName1.txt",
                              "LongName2.txt", "src/Long directory name/one file.c", "DOS/FORMAT.COM"}) {
            Tree.File(f, 7);
        }
        UseDrives("C=" + Tree.Root());
    }
    void TearDown() override {
        LetProgramEnd();
        ::unsetenv("DORVA_DRIVES");
        ResetDriveMap();
    }
};

TEST_F(StateStoreTest, NamesComeBackIdenticalAndAGoneEntryKeepsItsNameReserved) {
    std::map<std::string, std::string> before = Names();
    ASSERT_EQ(HostOf(before, "C:\\LONGNA~1.TXT"), Tree.Root() + "/LongName1.txt");
    ASSERT_EQ(HostOf(before, "C:\\SRC\\LONGDI~1\\ONEFIL~1.C"), Tree.Root() + "/src/Long directory name/one file.c");
    ASSERT_EQ(HostOf(before, "C:\\MIXEDC~1.TXT"), Tree.Root() + "/MixedCase.Txt");
    // The first entry's name was handed out; its entry goes.
    ASSERT_EQ(::unlink((Tree.Root() + "/LongName1.txt").c_str()), 0);
    before.erase("C:\\LONGNA~1.TXT");
    // Another file takes the place of one just listed: no command may act on it.
    DosSearch listing;
    ASSERT_EQ(DosFindFirst("C:\\DOS\\*.*", AttrAll, listing), DosOk);
    std::string format = Tree.Root() + "/DOS/FORMAT.COM";
    ASSERT_EQ(::rename(format.c_str(), (Temp.Root() + "/FORMAT.COM").c_str()), 0);
    Tree.File("DOS/FORMAT.COM", 7);

    ASSERT_TRUE(PutDosNamesAway());
    std::string stored = StoreBytes();
    ::unlink((Temp.Root() + "/FORMAT.COM").c_str());
    BringDosNamesBack();
    EXPECT_EQ(StoreFd(), -1);
    // Everything that makes up the names (directory records, indexes, name
    // tables, recent listings) stores to the same bytes again.
    ASSERT_TRUE(PutDosNamesAway());
    EXPECT_TRUE(StoreBytes() == stored);
    BringDosNamesBack();

    EXPECT_EQ(DosErase("C:\\DOS\\FORMAT.COM"), DosAccessDenied);
    EXPECT_TRUE(fs::exists(format));
    EXPECT_EQ(Names(), before);
    // A new entry that sorts first does not get the name of the one that went.
    Tree.File("LongName0.txt", 1);
    std::map<std::string, std::string> after = Names();
    EXPECT_EQ(after.count("C:\\LONGNA~1.TXT"), 0u);
    EXPECT_EQ(HostOf(after, "C:\\LONGNA~3.TXT"), Tree.Root() + "/LongName0.txt");
    EXPECT_EQ(HostOf(after, "C:\\LONGNA~2.TXT"), Tree.Root() + "/LongName2.txt");
}

TEST_F(StateStoreTest, PutAwayTheNamesTakeNoHeapAndLeaveNoFileBehind) {
    // Enough directories that their names outweigh what the test itself allocates.
    for (int i = 0; i < 3000; i++) Tree.Dir("many/A directory of a long name " + std::to_string(i));
    std::map<std::string, std::string> before = Names();
    size_t directories = 0, names = 0;
    size_t stateBytes = DosNameStateBytes(directories, names);
    ASSERT_GT(directories, 3000u);

    size_t held = AllocatedBytes();
    size_t descriptors = OpenDescriptors();
    ASSERT_TRUE(PutDosNamesAway());
    size_t away = AllocatedBytes();
    // The drive's held root stays open; the store is the one descriptor more.
    EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    EXPECT_LT(away + stateBytes * 9 / 10, held) << "state " << stateBytes << " held " << held << " away " << away;
    // The store has no name: nothing is left in the temporary directory,
    // whatever way the program ends, and a command does not inherit it.
    int fd = StoreFd();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fs::is_empty(Temp.Root()));
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    BringDosNamesBack();
    EXPECT_GT(AllocatedBytes(), away + stateBytes / 2);
    EXPECT_EQ(Names(), before);
}

// A huge directory's name table, parked when its listing was given back,
// goes away with the rest and is parked again when the names come back:
// after a command the program holds no more than before it.
TEST_F(StateStoreTest, AParkedTableIsParkedAgainWhenTheNamesComeBack) {
    for (int i = 0; i < 5000; i++) Tree.File("big/Long file name " + std::to_string(i) + ".txt", 1);
    const std::map<std::string, std::string> before = Names();
    DosReleaseListings();
    const size_t parked = AllocatedBytes();
    ASSERT_TRUE(PutDosNamesAway());
    BringDosNamesBack();
    // The table of 5,000 aliases is some 150 KB.
    EXPECT_LT(AllocatedBytes(), parked + 16 * 1024) << AllocatedBytes() - parked;
    EXPECT_EQ(Names(), before);
}

TEST_F(StateStoreTest, AnyUseOfTheFileServicesBringsTheNamesBackFirst) {
    std::map<std::string, std::string> before = Names();
    ASSERT_TRUE(PutDosNamesAway());
    DosSearch s;
    ASSERT_EQ(DosFindFirst("C:\\DOCUME~2", AttrAll, s), DosOk);
    EXPECT_EQ(s.Found.Name, "DOCUME~2");
    EXPECT_EQ(StoreFd(), -1);
    EXPECT_EQ(DosHostPath("C:\\DOCUME~2"), Tree.Root() + "/Documents and more");
    EXPECT_EQ(Names(), before);

    // A temporary directory that cannot take the store is passed over.
    ::setenv("TMPDIR", (Temp.Root() + "/missing").c_str(), 1);
    ASSERT_TRUE(PutDosNamesAway());
    EXPECT_EQ(DosHostPath("C:\\SRC\\LONGDI~1\\DEEPER"), Tree.Root() + "/src/Long directory name/deeper");
    EXPECT_EQ(Names(), before);
}

TEST_F(StateStoreTest, AStoreThatWentBadEndsTheProgramWithExitCodeOne) {
    Names();
    struct Damage {
        const char* What;
        void (*Do)(int fd);
    };
    const Damage cases[] = {
        {"a changed byte", [](int fd) {
             char c;
             ASSERT_EQ(::pread(fd, &c, 1, 200), 1);
             c = char(c ^ 0x40);
             ASSERT_EQ(::pwrite(fd, &c, 1, 200), 1);
         }},
        {"a short store", [](int fd) {
             struct stat st;
             ASSERT_EQ(::fstat(fd, &st), 0);
             ASSERT_EQ(::ftruncate(fd, st.st_size - 9), 0);
         }},
        {"a store that grew", [](int fd) {
             struct stat st;
             ASSERT_EQ(::fstat(fd, &st), 0);
             ASSERT_EQ(::pwrite(fd, "more", 4, st.st_size), 4);
         }},
        {"an empty store", [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); }},
    };
    CatchProgramEnd();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.What);
        ASSERT_TRUE(PutDosNamesAway());
        d.Do(StoreFd());
        int code = -1;
        try {
            BringDosNamesBack();
        } catch (const ProgramEnded& e) {
            code = e.Code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(StoreFd(), -1);
        // Afterwards the services start afresh rather than from half a store.
        ResetDriveMap();
        UseDrives("C=" + Tree.Root());
        EXPECT_EQ(DosHostPath("C:\\DOCUME~1"), Tree.Root() + "/Documents");
    }
}

}  // namespace
