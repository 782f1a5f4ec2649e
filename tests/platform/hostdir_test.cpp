// The host directory reader and the confined open: a reading that fails
// midway is told as such, and one refused open leaves the confined walk
// in use.
#include "platform/host/hostdir.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostmount.h"
#include "support/getdents_seam.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(HostDirReaderTest, AReadFailingMidwayKeepsWhatWasReadAndSaysWhy) {
    TempTree tree;
    // More than one getdents call holds.
    for (int i = 0; i < 1200; i++) tree.File("big/a file with a rather long name " + std::to_string(i), 1);
    struct Case {
        const char* Dir;
        int Error;
        bool Fails;  // false: nothing fails
    };
    const Case cases[] = {{"big", EIO, true}, {"big", EUCLEAN, true}, {"big", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Dir) + " " + std::to_string(c.Error));
        std::string path = tree.Root() + "/" + c.Dir;
        HostFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        HostMount mount = MountOfFd(fd.Get());
        if (c.Fails) FailGetdentsPastStart(path, c.Error);
        HostDirReader reader;
        bool read = reader.Read(fd.Get(), mount, HostDirReader::SizesOnly);
        StopFailingGetdents();
        EXPECT_TRUE(read);
        if (c.Fails) {
            EXPECT_EQ(reader.ReadError, c.Error);
            EXPECT_GT(reader.Entries.size(), 0u);
            EXPECT_LT(reader.Entries.size(), 1200u);
        } else {
            EXPECT_EQ(reader.ReadError, 0);
            EXPECT_EQ(reader.Entries.size(), 1200u);
        }
    }
}

// Signals for the reading thread cut its getdents calls short, and such a
// call leaves room in the buffer as the directory's last one does: the
// reading still goes on to the real end. (Resizing the terminal during a
// kill left files undeleted so, and the report could miss entries.)
TEST(HostDirReaderTest, SignalsDuringAReadingLoseNoEntry) {
    TempTree tree;
    for (int i = 0; i < 2000; i++) tree.File("big/entry " + std::to_string(i), 1);
    const std::string path = tree.Root() + "/big";
    HostFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    HostMount mount = MountOfFd(fd.Get());
    LearnFileSystem(fd.Get(), mount);
    if (!mount.WholeReads) GTEST_SKIP() << "the file system here is read to its end in any case";
    struct sigaction quiet, before;
    std::memset(&quiet, 0, sizeof quiet);
    quiet.sa_handler = [](int) {};
    quiet.sa_flags = SA_RESTART;
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &before), 0);
    const pthread_t reading = ::pthread_self();
    std::atomic<bool> stop{false};
    std::thread signaller([&] {
        while (!stop.load()) {
            ::pthread_kill(reading, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    for (int round = 0; round < 5; round++) {
        ASSERT_EQ(::lseek(fd.Get(), 0, SEEK_SET), 0);
        HostDirReader reader;
        ASSERT_TRUE(reader.Read(fd.Get(), mount, HostDirReader::SizesOnly));
        EXPECT_EQ(reader.Entries.size(), 2000u) << "round " << round;
    }
    stop = true;
    signaller.join();
    ::sigaction(SIGUSR1, &before, nullptr);
}

// A directory read by several threads lists what one thread lists, entry
// by entry in the same (host) order: the 8.3 names handed out follow that
// order, so a block stated out of place would rename files.
TEST(HostDirReaderTest, ThreadsListWhatOneThreadLists) {
    TempTree tree;
    // Sizes tell the entries apart; every 97th is a directory, every 89th
    // a symlink, so that blocks mix kinds.
    auto make = [&](const std::string& dir, int count) {
        for (int i = 0; i < count; i++) {
            std::string name = dir + "/e" + std::to_string(i);
            if (i % 97 == 5) tree.Dir(name);
            else if (i % 89 == 3) tree.Link(name, "e0");
            else tree.File(name, size_t(i % 300));
        }
    };
    struct Case {
        const char* Dir;
        int Count;  // around the blocks the threads take
        size_t Threads;
    };
    const Case cases[] = {{"one", 1, 8},       {"block", 1024, 4},   {"blockandone", 1025, 4},
                          {"many", 5000, 2},   {"many", 5000, 8},    {"many", 5000, 64}};
    for (const Case& c : cases) {
        std::string path = tree.Root() + "/" + c.Dir;
        if (::access(path.c_str(), F_OK) != 0) make(c.Dir, c.Count);
        for (HostDirReader::Need need : {HostDirReader::SizesOnly, HostDirReader::WithTimes}) {
            SCOPED_TRACE(std::string(c.Dir) + " threads " + std::to_string(c.Threads) + " need " +
                         std::to_string(int(need)));
            // Each reading from the directory's start: a descriptor of its own.
            HostFd fdAlone(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            HostFd fdShared(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(fdAlone);
            ASSERT_TRUE(fdShared);
            HostMount mount = MountOfFd(fdAlone.Get());
            HostDirReader alone, shared;
            shared.Threads = c.Threads;
            ASSERT_TRUE(alone.Read(fdAlone.Get(), mount, need));
            ASSERT_TRUE(shared.Read(fdShared.Get(), mount, need));
            ASSERT_EQ(alone.Entries.size(), size_t(c.Count));
            ASSERT_EQ(shared.Entries.size(), alone.Entries.size());
            for (size_t i = 0; i < alone.Entries.size(); i++) {
                const HostEntry& a = alone.Entries[i];
                const HostEntry& b = shared.Entries[i];
                ASSERT_EQ(shared.NameOf(b), alone.NameOf(a)) << "at " << i;
                EXPECT_EQ(b.Ino, a.Ino) << alone.NameOf(a);
                EXPECT_EQ(b.Mode, a.Mode) << alone.NameOf(a);
                EXPECT_EQ(b.Size, a.Size) << alone.NameOf(a);
                EXPECT_EQ(b.IsDir, a.IsDir) << alone.NameOf(a);
                EXPECT_EQ(b.ModTime, a.ModTime) << alone.NameOf(a);
                EXPECT_EQ(b.Stamp, a.Stamp) << alone.NameOf(a);
            }
        }
    }
}

// What a confined open gives, one name and several: the directory below
// opens, nothing leaves it, no symlink is followed (not even the last
// name) and no mount is crossed.
TEST(OpenBelowTest, OneNameAndAWalkAreConfinedAlike) {
    TempTree tree;
    tree.Dir("top/a/b");
    tree.File("top/f", 1);
    tree.Dir("outside");
    tree.Link("top/up", "../outside");
    tree.Link("top/a/round", "..");
    PrivateMounts mounts;
    bool mounted = mounts.Ready && mounts.Mount("none", tree.Dir("top/mnt"), "tmpfs", 0);
    if (mounted) tree.Dir("top/mnt/in");
    HostFd top(::open((tree.Root() + "/top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(top);
    HostMount mount = MountOfFd(top.Get());
    struct Case {
        const char* Relative;
        int Error;  // 0: it opens
    };
    const Case cases[] = {
        {"a", 0},           {"a/b", 0},           {".", 0},          {"f", -ENOTDIR},     {"..", -EXDEV},
        {"a/../..", -EXDEV}, {"up", -ENOTDIR},     {"up/", -ELOOP},   {"a/round", -ENOTDIR}, {"a/round/a", -ELOOP},
        {"missing", -ENOENT}, {"mnt", -EXDEV},     {"mnt/in", -EXDEV},
    };
    for (const Case& c : cases) {
        if (!mounted && std::strncmp(c.Relative, "mnt", 3) == 0) continue;
        SCOPED_TRACE(c.Relative);
        int fd = OpenBelow(top.Get(), c.Relative, O_RDONLY | O_DIRECTORY, mount);
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(fd >= 0 ? 0 : fd, c.Error);
    }
}

// As a user who owns neither: an open with O_NOATIME of root's file is
// refused with EPERM; a confined open of two names must still work after
// it (not give -ENOSYS, as when openat2 had been given up).
int RefusedOpenThenConfinedWalk(const std::string& root) {
    HostFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return 10;
    HostMount mount = MountOfFd(dir.Get());
    int refused = OpenBelow(dir.Get(), "roots", O_RDONLY | O_NOATIME, mount);
    if (refused != -EPERM) return 11;
    int walked = OpenBelow(dir.Get(), "a/b", O_RDONLY | O_DIRECTORY, mount);
    if (walked < 0) return walked == -ENOSYS ? 12 : 13;
    ::close(walked);
    return 0;
}

TEST(OpenBelowTest, OneRefusedOpenLeavesTheConfinedWalkOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file another user cannot open so";
    TempTree tree;
    tree.File("roots", 1);
    tree.Dir("a/b");
    ::chmod(tree.Root().c_str(), 0755);
    ::chmod((tree.Root() + "/roots").c_str(), 0644);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        ::_exit(RefusedOpenThenConfinedWalk(tree.Root()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 1) GTEST_SKIP() << "cannot change to an unprivileged user here";
    // 11: the open was not refused; 12: the confined walk was given up.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
