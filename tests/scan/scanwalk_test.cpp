// The scan's walk over real trees: every mode, with and without the
// read-ahead, gives the reference walk's report line for line.
#include "state/state.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dostree.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <new>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using ScanWalkTest = ReportTest;

// Deep and wide parts, names that compete for aliases, and what is never
// entered (symlinks, a loop).
void BuildWalkFixture(TempTree& t) {
    // Wide: a directory of many subdirectories whose names need aliases
    // (numbers past ~9 and ~99 shorten the basis), beside files that take
    // some of those aliases first.
    for (int i = 0; i < 400; i++) {
        std::string name = "wide/Project Area " + std::to_string(i);
        if (i % 5 == 0) {
            t.File(name + "/f", size_t(i + 1));
        } else {
            t.Dir(name);
        }
    }
    for (int i = 1; i < 30; i += 3) t.File("wide/PROJEC~" + std::to_string(i), 7);
    t.File("wide/projectarea", 3);
    for (int i = 0; i < 300; i++) t.File("files/a rather long file name " + std::to_string(i) + ".data", size_t(i));
    // Large directories, whose statx calls are shared out after the first
    // getdents call: one of files alone, one where subdirectories come
    // later in host order (made first and last, so that on any file
    // system some come after the first call).
    for (int i = 0; i < 4000; i++) t.File("bigfiles/entry " + std::to_string(i) + ".bin", size_t(i * 3));
    for (int i = 0; i < 3; i++) t.File("bigmixed/early " + std::to_string(i) + "/f", size_t(i + 1));
    for (int i = 0; i < 3000; i++) t.File("bigmixed/entry number " + std::to_string(i), size_t(i));
    for (int i = 0; i < 2; i++) t.File("bigmixed/late " + std::to_string(i) + "/f", 1);
    // Deep: a chain deeper than PATH_MAX.
    MakeDeepChain(t.Root(), 250, "a directory of thirty chars ..", 11);
    // A comb: every level has a subdirectory to come after the way down.
    std::string comb = "comb";
    for (int i = 0; i < 120; i++) {
        comb += "/Level " + std::to_string(i);
        t.File(comb + "/zz later/f", 5);
        t.File(comb + "/file", size_t(i));
    }
    // Names that clash by case, and a file that takes a directory's name.
    t.File("Docs/x", 1);
    t.File("DOCS/y", 2);
    t.File("docs/z", 3);
    t.File("Readme", 4);
    t.Dir("README");
    t.Link("up", "..");
    t.Link("loop", "loop");
    t.Link("etc", "/etc");
}

using Mode = ScanMode;
const Mode Modes[] = {
    {"memory", true, nullptr},
    {"disk", false, nullptr},
    {"memory, read-ahead off", true, "0"},
    {"disk, read-ahead off", false, "0"},
    {"memory, one worker", true, "1"},
};

ReportLines ScanWith(const Mode& m, const TreeWalkSettings& settings = TreeWalkSettings()) {
    UseReadAheadOf(m);
    ReportLines lines = ScanLinesOf(m.Memory, settings);
    ::unsetenv("DORVA_READAHEAD");
    return lines;
}

TEST_F(ScanWalkTest, EveryModeGivesTheReferenceWalksLines) {
    BuildWalkFixture(Tree);
    for (const Mode& m : Modes) EXPECT_EQ(CompareWithReference(ScanWith(m), Tree.Root()), "") << m.Name;
    RemoveDeepChain(Tree.Root(), "a directory of thirty chars ..");
}


// Large directories read in ranges of their positions give the very lines
// one reader gives: the files' sums, and the subdirectories with the names
// they get, which depend on the order the entries come in. Ranges sized for
// one entry each leave many of them empty; a few large ones are the usual,
// which a directory as large as the benchmark tree's is cut in.
TEST_F(ScanWalkTest, LargeDirectoriesReadInRangesGiveTheReferenceWalksLines) {
    for (int i = 0; i < 4000; i++) Tree.File("bigfiles/entry " + std::to_string(i) + ".bin", size_t(i * 3));
    for (int i = 0; i < 12000; i++) Tree.File("usual/entry number " + std::to_string(i) + ".bin", size_t(i));
    // Subdirectories among the files in every part of the hash order, with
    // names that compete for the same aliases.
    for (int i = 0; i < 3000; i++) {
        Tree.File("bigmixed/Project File " + std::to_string(i), size_t(i));
        if (i % 150 == 7) Tree.File("bigmixed/Project Folder " + std::to_string(i) + "/f", size_t(i + 1));
    }
    // Files first, then a subdirectory late in the reading: found by a range.
    for (int i = 0; i < 3000; i++) Tree.File("latedir/a file " + std::to_string(i), 2);
    Tree.Dir("latedir/the only directory");
    const struct {
        size_t PerRange, Most;
    } sizes[] = {{1, 4096}, {64, 8}, {0, 0}};
    for (const auto& z : sizes) {
        size_t ranges = 0;
        for (const Mode& m : Modes) {
            TreeWalkCounts counts;
            TreeWalkSettings settings{.EntriesPerRange = z.PerRange, .MostRanges = z.Most, .Counts = &counts};
            EXPECT_EQ(CompareWithReference(ScanWith(m, settings), Tree.Root()), "")
                << m.Name << ", " << z.PerRange << " per range";
            ranges += counts.RangesRead;
        }
        if (IsHashIndexed(Tree.Root() + "/bigfiles")) {
            EXPECT_GT(ranges, 0u) << z.PerRange << " per range";
        }
    }
    if (!IsHashIndexed(Tree.Root() + "/bigfiles")) GTEST_SKIP() << "no hash-indexed directories here: read by one reader";
}

// A large directory that changes while it is read in ranges: each scan
// ends, lists no path twice, and lists every subdirectory that stayed.
TEST_F(ScanWalkTest, ALargeDirectoryChangingWhileReadInRangesListsNoNameTwice) {
    for (int i = 0; i < 3000; i++) Tree.File("churn/a file " + std::to_string(i), 1);
    for (int i = 0; i < 30; i++) Tree.File("churn/stays " + std::to_string(i) + "/f", 1);
    if (!IsHashIndexed(Tree.Root() + "/churn")) GTEST_SKIP() << "no hash-indexed directories here";
    const TreeWalkSettings oneEntryRanges{.EntriesPerRange = 1, .MostRanges = 4096};
    std::atomic<bool> stop{false};
    std::string churn = Tree.Root() + "/churn/";
    std::thread changer([&] {
        for (int n = 0; !stop.load(); n++) {
            std::string dir = churn + "comes and goes " + std::to_string(n % 50);
            std::string file = churn + "a file " + std::to_string(n % 3000);
            if (::mkdir(dir.c_str(), 0755) != 0) ::rmdir(dir.c_str());
            std::string moved = file + " moved";
            if (::rename(file.c_str(), moved.c_str()) == 0) ::rename(moved.c_str(), file.c_str());
        }
    });
    for (int scan = 0; scan < 8; scan++) {
        ReportLines lines = ScanWith(Modes[scan % 2], oneEntryRanges);
        std::set<std::string> paths;
        size_t stayed = 0;
        for (const auto& [text, path] : lines) {
            if (path.empty() || path == "*") continue;
            EXPECT_TRUE(paths.insert(path).second) << path << " listed twice, scan " << scan;
            if (text.find("STAYS") != std::string::npos) stayed++;
        }
        EXPECT_EQ(stayed, 30u) << "scan " << scan;
    }
    stop = true;
    changer.join();
}

// The tree lines of two reports (the date line and the free space may
// differ between scans).
std::string TreeLineDifferences(const ReportLines& a, const ReportLines& b) {
    if (a.size() != b.size()) return std::to_string(a.size()) + " and " + std::to_string(b.size()) + " lines";
    std::string out;
    for (size_t i = 6; i < a.size(); i++) {
        if (a[i] != b[i] && a[i].first.rfind(" Free on drive: ", 0) != 0) out += "line " + std::to_string(i + 1) + "\n";
    }
    return out;
}

TEST_F(ScanWalkTest, ARescanAfterChangesShowsTheTreeAsItIsNowWithItsNamesKept) {
    BuildWalkFixture(Tree);
    ReportLines before = ScanWith(Modes[0]);
    std::vector<std::pair<std::string, std::string>> hostOf;
    for (const auto& [text, path] : before) {
        if (path.rfind("\\WIDE\\", 0) == 0) hostOf.push_back({path, DosHostPath("C:" + path)});
    }
    // New names that compete with those handed out, and a removed branch.
    // The names handed out stay with their directories, so the new ones get
    // names that naming the whole directory afresh would not give.
    Tree.Dir("wide/Project Area 1000");
    Tree.Dir("wide/Project Area 0 new");
    Tree.Dir("Documents");
    RemoveDeepChain(Tree.Root(), "a directory of thirty chars ..");
    ReportLines first = ScanWith(Modes[0]);
    EXPECT_EQ(CompareWithHost(first), "");
    for (const Mode& m : Modes) EXPECT_EQ(TreeLineDifferences(ScanWith(m), first), "") << m.Name;
    for (const auto& [path, host] : hostOf) EXPECT_EQ(DosHostPath("C:" + path), host) << path;
}

TEST_F(ScanWalkTest, WithFewDescriptorsTheReadAheadGivesWayAndTheLinesStay) {
    // The comb holds a descriptor for each level whose later subdirectory
    // is still to come: with a small limit a single worker, going down
    // first, runs out of them, and the walk reads the rest itself.
    std::string comb = "comb";
    for (int i = 0; i < 200; i++) {
        comb += "/L" + std::to_string(i);
        Tree.File(comb + "/zz/f", 5);
    }
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 150;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    ReportLines memory = ScanWith(Mode{"memory, one worker", true, "1"});
    ReportLines disk = ScanWith(Mode{"disk, one worker", false, "1"});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(CompareWithReference(memory, Tree.Root()), "");
    EXPECT_EQ(CompareWithReference(disk, Tree.Root()), "");
}

// A worker whose allocation fails gives its directory back; the walk's own
// thread reads it, and the out-of-memory stop (here a handler that only
// notes where it ran) is never met on a worker.
std::atomic<int> HandlerCalls{0};
std::thread::id TestThread;
std::atomic<bool> HandlerOffThread{false};
void NotingNewHandler() {
    HandlerCalls++;
    if (std::this_thread::get_id() != TestThread) HandlerOffThread = true;
    throw std::bad_alloc();
}

TEST_F(ScanWalkTest, AWorkerOutOfMemoryLeavesItsDirectoryToTheWalk) {
    BuildWalkFixture(Tree);
    TestThread = std::this_thread::get_id();
    std::new_handler before = std::set_new_handler(NotingNewHandler);
    const Mode modes[] = {{"memory", true, nullptr}, {"disk", false, nullptr}, {"memory, one worker", true, "1"},
                          {"disk, one worker", false, "1"}};
    for (const Mode& m : modes) {
        // A worker must take a directory for the failure to come; the walk
        // may read a small tree all by itself, so a few scans at most.
        ReportLines lines;
        TreeWalkCounts counts;
        for (int attempt = 0; attempt < 50; attempt++) {
            lines = ScanWith(m, TreeWalkSettings{.FailingWorkerReads = 1, .Counts = &counts});
            if (counts.FailuresLeft == 0) break;
        }
        EXPECT_EQ(counts.FailuresLeft, 0) << m.Name << ": no worker took a directory";
        EXPECT_EQ(CompareWithReference(lines, Tree.Root()), "") << m.Name;
    }
    EXPECT_EQ(HandlerCalls.load(), 0);
    EXPECT_FALSE(HandlerOffThread.load());
    // Outside a walk the program's handler is in place again.
    EXPECT_EQ(std::set_new_handler(before), &NotingNewHandler);
    RemoveDeepChain(Tree.Root(), "a directory of thirty chars ..");
}

// A real tree of tens of thousands of directories: every mode gives the
// reference walk's lines. Packages installed meanwhile change the tree, so
// a difference is looked at once more before it counts.
TEST(ScanWalkRealTree, UsrGivesTheReferenceWalksLinesInEveryMode) {
    struct stat st;
    if (::stat("/usr", &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /usr here";
    SelectFixtureDrive("/usr");
    UseMemoryBuffer = true;
    ReportLines reference = ReferenceTreeLines("/usr");
    for (const Mode& m : Modes) {
        std::string differences;
        for (int attempt = 0; attempt < 2; attempt++) {
            differences = CompareTreeLines(ScanWith(m), reference);
            if (differences.empty()) break;
            reference = ReferenceTreeLines("/usr");
        }
        EXPECT_EQ(differences.substr(0, 2000), "") << m.Name;
    }
    EmptyLineTable();
}

}  // namespace
