// The host directory reader and the confined open: a reading that fails
// midway is told as such, and one refused open leaves the confined walk
// in use.
#include "platform/host/hostdir.h"
#include "platform/host/hostfd.h"
#include "platform/host/hostmount.h"
#include "support/getdents_seam.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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
