// The read-ahead gives every directory in the walk's order with what one
// reader alone finds there, however its workers share the tree out: many
// threads on few directories, a window so small that it is always full (the
// workers then read only what is on the walk's way), a deep chain beside
// wide parts and a large directory whose statx calls go out as jobs.
#include "platform/dosfs/readahead.h"
#include "platform/dosfs/treeread.h"
#include "platform/host/hostmount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One directory as the walk takes it.
struct Taken {
    std::string Host;  // as its parent's reading saw it ("" for the root)
    uint64_t Files = 0;
    uint64_t Bytes = 0;
    std::vector<std::string> Subdirs;
    bool operator==(const Taken&) const = default;
};

Taken TakenOf(const TreeDir& d, const std::string& host) {
    Taken t{host, d.Files, d.Bytes, {}};
    for (const TreeSubdir& s : d.Subdirs) t.Subdirs.emplace_back(d.HostOf(s));
    return t;
}

// The walk's order read by one reader, no threads: the reference.
void ReadAlone(int fd, const HostMount& mount, const std::string& host, std::vector<Taken>& out) {
    TreeReader reader;
    TreeDir d;
    reader.Read(fd, mount, d);
    out.push_back(TakenOf(d, host));
    for (const TreeSubdir& s : d.Subdirs) {
        std::string name(d.HostOf(s));
        int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ASSERT_GE(sub, 0) << name;
        ReadAlone(sub, mount, name, out);
        ::close(sub);
    }
}

std::vector<Taken> ReadAheadOf(const std::string& root, const ReadAheadSettings& settings) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    HostMount mount = MountOfFd(fd);
    ReadAhead ahead(HostFd(fd), mount, settings);
    std::vector<Taken> out;
    TreeDir d;
    SeenAs seen;
    while (ahead.Next(d, seen)) out.push_back(TakenOf(d, seen.Host));
    EXPECT_TRUE(ahead.Finished());
    return out;
}

TEST(ReadAheadOrder, EveryDirectoryAsOneReaderFindsItWhateverTheThreadsAndTheWindow) {
    TempTree tree;
    std::string chain = "deep";
    for (int level = 0; level < 300; level++) {
        tree.File(chain + "/level.txt", size_t(level));
        chain += level % 2 ? "/d" : "/Deeper Level";
    }
    for (int a = 0; a < 12; a++) {
        for (int b = 0; b < 6; b++) tree.File("wide " + std::to_string(a) + "/part " + std::to_string(b) + "/f", 7);
    }
    for (int i = 0; i < 3000; i++) tree.File("large/file " + std::to_string(i), size_t(i % 5));
    tree.File("large/zz late/f", 1);
    std::vector<Taken> alone;
    {
        int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ReadAlone(fd, MountOfFd(fd), "", alone);
        ::close(fd);
    }
    ASSERT_GT(alone.size(), 380u);
    struct Case {
        const char* Name;
        int Workers;
        size_t LookaheadBytes;
        int DeepThreads;
        bool JudgedCold;
    } cases[] = {
        {"one worker", 1, 4u << 20, 0, false},
        {"many workers", 16, 4u << 20, 0, false},
        {"a window always full", 8, 1, 0, false},
        {"a window of a few results", 8, 2048, 0, false},
        {"deep threads standing by", 4, 4096, 12, false},
        {"deep threads at work, the disk judged cold", 4, 4096, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadAheadSettings settings;
        settings.Workers = c.Workers;
        settings.LookaheadBytes = c.LookaheadBytes;
        settings.DeepThreads = c.DeepThreads;
        settings.JudgedCold = c.JudgedCold;
        settings.Ranges = HashRangeSizes{64, 8};  // the large directory in ranges
        for (int round = 0; round < 3; round++) {
            std::vector<Taken> got = ReadAheadOf(tree.Root(), settings);
            ASSERT_EQ(got.size(), alone.size());
            for (size_t i = 0; i < got.size(); i++) {
                ASSERT_TRUE(got[i] == alone[i]) << "directory " << i << " (" << alone[i].Host << ")";
            }
        }
    }
}

size_t ThreadsOfTheProcess() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
    return n;
}

// Once every directory is read the workers end, while the walk has the
// results still to take; what it takes then is as before.
TEST(ReadAheadOrder, TheWorkersEndOnceEveryDirectoryIsReadBeforeTheWalkIsDone) {
    TempTree tree;
    for (int a = 0; a < 20; a++) {
        for (int b = 0; b < 10; b++) tree.File("part " + std::to_string(a) + "/" + std::to_string(b) + "/f", 3);
    }
    std::vector<Taken> alone;
    {
        int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ReadAlone(fd, MountOfFd(fd), "", alone);
        ::close(fd);
    }
    size_t before = ThreadsOfTheProcess();
    int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    HostMount mount = MountOfFd(fd);
    ReadAheadSettings settings;
    settings.Workers = 6;
    ReadAhead ahead(HostFd(fd), mount, settings);
    std::vector<Taken> got;
    TreeDir d;
    SeenAs seen;
    ASSERT_TRUE(ahead.Next(d, seen));
    got.push_back(TakenOf(d, seen.Host));
    // The window holds the whole tree: the workers read it all while the
    // walk waits here, then end.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadsOfTheProcess() > before && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LE(ThreadsOfTheProcess(), before);
    EXPECT_FALSE(ahead.Finished());
    while (ahead.Next(d, seen)) got.push_back(TakenOf(d, seen.Host));
    EXPECT_TRUE(ahead.Finished());
    ASSERT_EQ(got.size(), alone.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_TRUE(got[i] == alone[i]) << "directory " << i;
}

// A reading waited on the storage when blocks were read from a disk for
// it, or when it gave up its processor for a millisecond or more (what a
// network file server's answers look like): not for a lock's moment, and
// not when it was only preempted.
TEST(ReadAheadColdJudgement, ReadingsThatWaitedOnTheStorageAreToldFromOthers) {
    struct Case {
        const char* What;
        long Blocks, Waits;
        int64_t CpuUs, WallUs;
        bool Waited;
    } cases[] = {
        {"blocks read from the disk", 8, 1, 40, 300, true},
        {"blocks read, never off the processor", 8, 0, 300, 300, true},
        {"off the processor 5 ms, given up (a file server)", 0, 3, 50, 5050, true},
        {"off the processor exactly 1 ms, given up", 0, 1, 0, 1000, true},
        {"off 0.1 ms, given up (a lock of the heap's)", 0, 2, 40, 140, false},
        {"off 5 ms, preempted only", 0, 0, 50, 5050, false},
        {"on the processor throughout", 0, 0, 35, 35, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ThreadLook before;
        before.DiskBlocks = 100;
        before.Waits = 7;
        before.CpuUs = 5000;
        before.WallUs = 900000;
        ThreadLook after = before;
        after.DiskBlocks += c.Blocks;
        after.Waits += c.Waits;
        after.CpuUs += c.CpuUs;
        after.WallUs += c.WallUs;
        EXPECT_EQ(WaitedOnStorage(before, after), c.Waited);
    }
}

}  // namespace
