// A drive never reaches outside its root: a swapped root, entries swapped
// or moved out between a listing and the command that acts on them, deep
// paths whose ancestors move, and mount points that must not be opened.
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "platform/dosfs/drivemap.h"
#include "platform/dosfs/treeremove.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<std::string> NamesOf(const std::string& pattern, int* firstRc = nullptr) {
    std::set<std::string> names;
    DosSearch s;
    int rc = DosFindFirst(pattern, AttrAll, s);
    if (firstRc) *firstRc = rc;
    for (; rc == DosOk; rc = DosFindNext(s)) names.insert(s.Found.Name);
    return names;
}

bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to << ": " << std::strerror(errno);
}

class DosConfineTest : public ::testing::Test {
protected:
    TempTree Tree;
    std::string Root;
    void SetUp() override {
        Root = Tree.Dir("p/root");
        Tree.File("p/root/mine.txt", 10);
        Tree.File("p/root/A/F", 20);
        Tree.File("outside/secret.txt", 30);
        Tree.File("outside/F", 40);
        UseDrives("C=" + Root);
    }
    void TearDown() override {
        ::unsetenv("DORVA_DRIVES");
        ResetDriveMap();
    }
};

TEST_F(DosConfineTest, ASwappedRootLeavesTheDriveOnItsOwnDirectory) {
    EXPECT_EQ(NamesOf("C:\\*.*"), (std::set<std::string>{"MINE.TXT", "A"}));
    // The root replaced by a link to another directory while the drive is
    // in use: the drive keeps the directory it was.
    Rename(Root, Tree.Root() + "/p/root.old");
    ASSERT_EQ(::symlink((Tree.Root() + "/outside").c_str(), Root.c_str()), 0);
    EXPECT_EQ(NamesOf("C:\\*.*"), (std::set<std::string>{"MINE.TXT", "A"}));
    EXPECT_EQ(NamesOf("C:\\A\\*.*"), (std::set<std::string>{".", "..", "F"}));
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\NEW.TXT", handle), DosOk);
    DosClose(handle);
    EXPECT_TRUE(HostExists(Tree.Root() + "/p/root.old/NEW.TXT"));
    EXPECT_FALSE(HostExists(Tree.Root() + "/outside/NEW.TXT"));
    // What the host is told the drive's root is must not lead to the link.
    EXPECT_EQ(DosHostPath("C:\\"), "");
}

TEST_F(DosConfineTest, ARootSwappedBeforeTheDriveIsFirstUsedIsNotFollowed) {
    Rename(Root, Tree.Root() + "/p/root.old");
    ASSERT_EQ(::symlink((Tree.Root() + "/outside").c_str(), Root.c_str()), 0);
    int rc = -1;
    EXPECT_EQ(NamesOf("C:\\*.*", &rc), std::set<std::string>{});
    EXPECT_EQ(rc, DosNotReady);
}

TEST_F(DosConfineTest, ARemovedRootIsGoneNotAnotherDirectory) {
    EXPECT_EQ(NamesOf("C:\\*.*").size(), 2u);
    ASSERT_EQ(::system(("rm -rf '" + Root + "' && mkdir '" + Root + "'").c_str()), 0);
    int rc = -1;
    NamesOf("C:\\*.*", &rc);
    EXPECT_EQ(rc, DosNotReady);
    EXPECT_EQ(DosFreeSpace(3), -1);
}

TEST_F(DosConfineTest, AFileReplacedAfterItsListingIsNotErased) {
    EXPECT_EQ(NamesOf("C:\\A\\*.*"), (std::set<std::string>{".", "..", "F"}));
    Rename(Root + "/A/F", Root + "/A/F.old");
    Tree.File("p/root/A/F", 99);
    EXPECT_NE(DosErase("C:\\A\\F"), DosOk);
    int handle = -1;
    EXPECT_NE(DosCreate("C:\\A\\F", handle), DosOk);
    EXPECT_NE(DosOpen("C:\\A\\F", DosWriteOnly, handle), DosOk);
    EXPECT_TRUE(HostExists(Root + "/A/F"));
    EXPECT_TRUE(HostExists(Root + "/A/F.old"));
    // Once listed again, the new file is the one listed.
    NamesOf("C:\\A\\*.*");
    EXPECT_EQ(DosErase("C:\\A\\F"), DosOk);
}

TEST_F(DosConfineTest, AFileTheServicesMadeIsErasedOnlyWhileItIsThatFile) {
    // As the shell's swap file: made, then erased by its name.
    int handle = -1;
    ASSERT_EQ(DosCreate("C:\\A\\SWAP.$$$", handle), DosOk);
    DosClose(handle);
    Rename(Root + "/A/SWAP.$$$", Root + "/A/kept");
    Tree.File("p/root/A/SWAP.$$$", 3);
    EXPECT_NE(DosErase("C:\\A\\SWAP.$$$"), DosOk);
    EXPECT_TRUE(HostExists(Root + "/A/SWAP.$$$"));
    ASSERT_EQ(DosCreate("C:\\A\\OTHER.$$$", handle), DosOk);
    DosClose(handle);
    EXPECT_EQ(DosErase("C:\\A\\OTHER.$$$"), DosOk);
}

TEST_F(DosConfineTest, ADirectoryReplacedAfterItsListingIsRefused) {
    Tree.File("p/root/A/B/G", 5);
    EXPECT_EQ(NamesOf("C:\\A\\*.*"), (std::set<std::string>{".", "..", "F", "B"}));
    EXPECT_EQ(NamesOf("C:\\A\\B\\*.*"), (std::set<std::string>{".", "..", "G"}));
    // B moved out of the drive, and another B put in its place.
    Rename(Root + "/A/B", Tree.Root() + "/outside/B");
    Tree.File("p/root/A/B/G", 6);
    EXPECT_NE(DosErase("C:\\A\\B\\G"), DosOk);
    TreeRemoval left;
    DosRemoveListedTree("C:\\A\\B", {{-1, ""}}, [](void*) {}, nullptr, left);
    EXPECT_EQ(left.DirsLeft, 1u);
    EXPECT_NE(DosChangeDirectory("C:\\A\\B"), DosOk);
    int handle = -1;
    EXPECT_NE(DosCreate("C:\\A\\B\\NEW", handle), DosOk);
    EXPECT_TRUE(HostExists(Root + "/A/B/G"));
    EXPECT_TRUE(HostExists(Tree.Root() + "/outside/B/G"));
    // A link in its place is never followed.
    ASSERT_EQ(::system(("rm -rf '" + Root + "/A/B'").c_str()), 0);
    ASSERT_EQ(::symlink((Tree.Root() + "/outside/B").c_str(), (Root + "/A/B").c_str()), 0);
    EXPECT_NE(DosErase("C:\\A\\B\\G"), DosOk);
    EXPECT_NE(DosChangeDirectory("C:\\A\\B"), DosOk);
    EXPECT_TRUE(HostExists(Tree.Root() + "/outside/B/G"));
}

// A chain deeper than PATH_MAX below p/root/deep, with a file at the bottom.
std::string MakeDeep(const std::string& root, int levels) {
    const std::string name = "a-directory-name-of-thirty-ch";
    std::string dos = "C:\\DEEP";
    int fd = ::open((root + "/deep").c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 && ::mkdir((root + "/deep").c_str(), 0755) == 0) fd = ::open((root + "/deep").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; i++) {
        ::mkdirat(fd, name.c_str(), 0755);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        dos += "\\A-DIRE~1";
    }
    int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ::close(file);
    ::close(fd);
    return dos;
}

TEST_F(DosConfineTest, ADeepDirectoryWhoseAncestorMovedOutIsNotReachedAnyMore) {
    std::string deep = MakeDeep(Root, 160);  // its host path is longer than PATH_MAX
    // Every level listed once, as a kill lists a subtree.
    for (std::string path = "C:\\DEEP"; path.size() <= deep.size(); path += "\\A-DIRE~1") NamesOf(path + "\\*.*");
    EXPECT_EQ(NamesOf(deep + "\\*.*"), (std::set<std::string>{".", "..", "BOTTOM.TXT"}));
    // The top of the chain leaves the drive; something new is made in it.
    Rename(Root + "/deep", Tree.Root() + "/outside/deep");
    int rc = -1;
    EXPECT_EQ(NamesOf(deep + "\\*.*", &rc), std::set<std::string>{});
    EXPECT_NE(rc, DosOk);
    EXPECT_NE(DosErase(deep + "\\BOTTOM.TXT"), DosOk);
    TreeRemoval left;
    DosRemoveListedTree(deep, {{-1, ""}}, [](void*) {}, nullptr, left);
    EXPECT_EQ(left.DirsLeft, 1u);
    int handle = -1;
    EXPECT_NE(DosCreate(deep + "\\NEW.TXT", handle), DosOk);
    EXPECT_NE(DosChangeDirectory(deep), DosOk);
    int at = ::open((Tree.Root() + "/outside/deep").c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 160 && at >= 0; i++) {
        int next = ::openat(at, "a-directory-name-of-thirty-ch", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    struct stat st;
    EXPECT_EQ(::fstatat(at, "bottom.txt", &st, 0), 0);
    EXPECT_NE(::fstatat(at, "NEW.TXT", &st, 0), 0);
    ::close(at);
    ASSERT_EQ(::system(("rm -rf '" + Tree.Root() + "/outside/deep'").c_str()), 0);
}

// Counts what is opened on a file system while it is watched.
class OpenWatch {
public:
    bool Ready = false;
    explicit OpenWatch(const std::string& mountPoint) {
        Fd = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY);
        if (Fd < 0) return;
        Ready = fanotify_mark(Fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN | FAN_ACCESS | FAN_ONDIR, AT_FDCWD,
                              mountPoint.c_str()) == 0;
    }
    ~OpenWatch() {
        if (Fd >= 0) ::close(Fd);
    }
    int Events() {
        int count = 0;
        alignas(fanotify_event_metadata) char buffer[8192];
        ssize_t n;
        while ((n = ::read(Fd, buffer, sizeof buffer)) > 0) {
            for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
                if (m->fd >= 0) ::close(m->fd);
                count++;
            }
        }
        return count;
    }

private:
    int Fd = -1;
};

TEST_F(DosConfineTest, AMountPointIsToldWithoutOpeningIt) {
    PrivateMounts mounts;
    std::string mnt = Tree.Dir("p/root/mnt");
    if (!mounts.Ready || !mounts.Mount("none", mnt, "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
    Tree.File("p/root/mnt/inside/x", 1);
    UseDrives("C=" + Root);
    OpenWatch watch(mnt);
    if (!watch.Ready) GTEST_SKIP() << "cannot watch the file system here";
    watch.Events();
    // Listing the directory that holds it, listing the mount point itself,
    // reaching through it, and reading the drive's tree for the report.
    EXPECT_EQ(NamesOf("C:\\*.*"), (std::set<std::string>{"MINE.TXT", "A", "MNT"}));
    EXPECT_EQ(NamesOf("C:\\MNT\\*.*"), (std::set<std::string>{".", ".."}));
    int rc = -1;
    NamesOf("C:\\MNT\\INSIDE\\*.*", &rc);
    EXPECT_EQ(rc, DosPathNotFound);
    EXPECT_NE(DosChangeDirectory("C:\\MNT"), DosOk);
    {
        DosTreeWalk walk(3);
        ASSERT_EQ(walk.Result(), DosOk);
        TreeDir top;
        walk.Read(walk.Root(), top);
        for (const TreeSubdir& s : top.Subdirs) {
            TreeDir below;
            walk.Read(s.Dir, below);
            if (top.NameOf(s) == "MNT") {
                EXPECT_TRUE(below.Subdirs.empty());
            }
        }
    }
    EXPECT_EQ(watch.Events(), 0);
}

}  // namespace
